// One page of a list that the server pages: the rows shown and the paging
// keys, which every answer sets. Loads are sent without waiting for earlier
// ones, so only the answer of the load started last is shown.
import { ref, type Ref } from 'vue';
import type { Envelope } from '@/api/request';
import type { Page } from '@/api/types';
import { createLoadSequence } from '@/utils/sequence';
import { attempt } from './useAction';

export function usePagedList<T, Q>(list: (query: Q) => Promise<Envelope<Page<T>>>) {
  const rows = ref([]) as Ref<T[]>;
  const count = ref(0);
  const pageIndex = ref(1);
  const pageSize = ref(10);
  const loads = createLoadSequence();

  /** Loads with `query`; a failed load, or one overtaken by a newer one, keeps the rows shown. */
  async function fetchPage(query: Q) {
    const seq = loads.next();
    const res = await attempt(() => list(query));
    if (!res || !loads.isLatest(seq)) return;
    rows.value = res.data?.list ?? [];
    count.value = res.data?.count ?? 0;
    pageIndex.value = res.data?.pageIndex ?? pageIndex.value;
    pageSize.value = res.data?.pageSize ?? pageSize.value;
  }

  return { rows, count, pageIndex, pageSize, fetchPage };
}
