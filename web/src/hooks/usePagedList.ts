// One page of a list that the server pages: the rows shown and the paging
// keys, which every answer sets, and why the last load failed. Loads are sent
// without waiting for earlier ones, so only the answer of the load started
// last is shown.
import { ref, type Ref } from 'vue';
import type { CallOptions, Envelope } from '@/api/request';
import type { Page } from '@/api/types';
import { createLoadSequence } from '@/utils/sequence';

export function usePagedList<T, Q>(list: (query: Q, options?: CallOptions) => Promise<Envelope<Page<T>>>) {
  const rows = ref([]) as Ref<T[]>;
  const count = ref(0);
  const pageIndex = ref(1);
  const pageSize = ref(10);
  /** The failure of the newest load; empty once a load succeeded. */
  const error = ref('');
  const loads = createLoadSequence();

  /**
   * Loads with `query` (sent with `options`); a failed load, or one overtaken
   * by a newer one, keeps the rows shown.
   */
  async function fetchPage(query: Q, options?: CallOptions) {
    const seq = loads.next();
    let res: Envelope<Page<T>>;
    try {
      res = await list(query, options);
    } catch (e) {
      if (loads.isLatest(seq)) error.value = e instanceof Error && e.message ? e.message : String(e);
      return;
    }
    if (!loads.isLatest(seq)) return;
    error.value = '';
    rows.value = res.data?.list ?? [];
    count.value = res.data?.count ?? 0;
    pageIndex.value = res.data?.pageIndex ?? pageIndex.value;
    pageSize.value = res.data?.pageSize ?? pageSize.value;
  }

  return { rows, count, pageIndex, pageSize, error, fetchPage };
}
