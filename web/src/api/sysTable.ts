// Calls on the imported tables and columns kept in the local store.
import { requestJson, requestQuery } from './request';
import type { Page, SysColumns, SysTables } from './types';

export interface SysTableQuery {
  dbId?: number | string;
  pageIndex?: number;
  pageSize?: number;
  dbName?: string;
  tbName?: string;
  tableComment?: string;
}

export function listSysTable(query: SysTableQuery) {
  return requestQuery<Page<SysTables>>('post', '/api/tools/listSysTable', { ...query });
}

export function getSysTableInfo(id: number | string) {
  return requestQuery<{ info: SysTables; list: SysColumns[] | null }>('post', '/api/tools/getSysTableInfo', { id });
}

/** Stores one attribute (store column `name`) of the imported table `id`. */
export function updateTbCol(id: number | string, name: string, value: unknown) {
  return requestQuery<null>('post', '/api/tools/updateTbCol', { id, name, value });
}

/** Stores one attribute (store column `name`) of the imported column `id`. */
export function updateTbColCol(id: number | string, name: string, value: unknown) {
  return requestQuery<null>('post', '/api/tools/updateTbColCol', { id, name, value });
}

export function updateSysTable(table: SysTables) {
  return requestJson<SysTables>('/api/tools/updateSysTable', table);
}

export function importTable(dbId: number | string, tables: string) {
  return requestQuery<null>('post', '/api/tools/importTable', { dbId, tables });
}

export function importAllTables(query: SysTableQuery) {
  return requestQuery<null>('post', '/api/tools/importAllTables', { ...query });
}

export function delTable(ids: Array<number | string>) {
  return requestQuery<null>('post', '/api/tools/delTable', { ids: ids.join(',') });
}

export function clearSysTable() {
  return requestQuery<null>('post', '/api/tools/clearSysTable');
}
