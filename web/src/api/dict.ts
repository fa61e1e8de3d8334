// Dictionary choices for the column grid.
import { requestQuery } from './request';
import type { DictOption } from './types';

export function typeOptionSelect() {
  return requestQuery<DictOption[] | null>('get', '/api/dict/type-option-select');
}
