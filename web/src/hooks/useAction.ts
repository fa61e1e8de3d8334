// How pages run their calls. The request client has already shown every
// failure as an error toast (api/request.ts), so a page only needs to know
// whether the call succeeded: a failed call gives undefined, and the page
// goes on with what it showed before.
import { ref } from 'vue';

/** Runs `call`; resolves to its answer, or to undefined when it failed. */
export async function attempt<T>(call: () => Promise<T>): Promise<T | undefined> {
  try {
    return await call();
  } catch {
    return undefined;
  }
}

/**
 * A busy flag and a runner that raises it for as long as a call runs,
 * whether the call succeeds or fails. Calls run through one runner share
 * its flag.
 */
export function useAction() {
  const busy = ref(false);

  async function run<T>(call: () => Promise<T>): Promise<T | undefined> {
    busy.value = true;
    try {
      return await attempt(call);
    } finally {
      busy.value = false;
    }
  }

  return { busy, run };
}
