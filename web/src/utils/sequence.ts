// Ordering helpers for calls that the pages send without waiting for earlier
// answers.

/**
 * Stores of one field are sent one at a time: while a store of a field is on
 * its way, a newer store only replaces the one waiting store, which is sent
 * when the answer arrives. The last value typed is therefore the last one sent
 * and the one that ends up stored, whatever order the server would otherwise
 * handle concurrent calls in.
 */
export function createFieldSaver() {
  interface Slot {
    busy: boolean;
    waiting: (() => Promise<unknown>) | null;
    onStored?: () => void;
  }
  const slots = new Map<string, Slot>();

  async function drain(key: string, slot: Slot) {
    slot.busy = true;
    while (slot.waiting) {
      const send = slot.waiting;
      slot.waiting = null;
      try {
        await send();
        slot.onStored?.();
      } catch {
        // the request client has shown the failure; a newer store may be waiting
      }
    }
    slot.busy = false;
    slots.delete(key);
  }

  /**
   * Queues `send` (one store call) for the field `key`, dropping any store of
   * that field that has not been sent yet; `onStored` runs after each
   * successful store of the field.
   */
  return function save(key: string, send: () => Promise<unknown>, onStored?: () => void) {
    let slot = slots.get(key);
    if (!slot) {
      slot = { busy: false, waiting: null };
      slots.set(key, slot);
    }
    slot.waiting = send;
    slot.onStored = onStored;
    if (!slot.busy) void drain(key, slot);
  };
}

/**
 * Numbers each load; `isLatest(n)` tells whether load n is still the newest,
 * so that an older answer arriving late never replaces a newer one.
 */
export function createLoadSequence() {
  let last = 0;
  return {
    next: () => ++last,
    isLatest: (n: number) => n === last,
  };
}
