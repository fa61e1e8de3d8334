// Calls on the imported tables and columns kept in the local store.
import { requestJson, requestQuery } from './request';
import type { IdParam, Page, SysColumns, SysTables } from './types';

export interface SysTableQuery {
  dbId?: number;
  pageIndex?: number;
  pageSize?: number;
  dbName?: string;
  tbName?: string;
  tableComment?: string;
}

export function listSysTable(query: SysTableQuery) {
  return requestQuery<Page<SysTables>>('post', '/api/tools/listSysTable', { ...query });
}

export function getSysTableInfo(id: number) {
  return requestQuery<{ info: SysTables; list: SysColumns[] | null }>('post', '/api/tools/getSysTableInfo', { id });
}

/** Stores one attribute (store column `name`) of the imported table `id`. */
export function updateTbCol(id: number, name: string, value: unknown) {
  return requestQuery<null>('post', '/api/tools/updateTbCol', { id, name, value });
}

/** Stores one attribute (store column `name`) of the imported column `id`. */
export function updateTbColCol(id: number, name: string, value: unknown) {
  return requestQuery<null>('post', '/api/tools/updateTbColCol', { id, name, value });
}

/**
 * Stores an edited table whole: its keys as the edit form holds them, its
 * `columns`, and its tree settings repeated under `params`.
 */
export function updateSysTable(table: Partial<SysTables>, columns: SysColumns[]) {
  const params = { treeCode: table.treeCode, treeName: table.treeName, treeParentCode: table.treeParentCode };
  return requestJson<SysTables>('/api/tools/updateSysTable', { ...table, columns, params });
}

export function importTable(dbId: IdParam, tables: string) {
  return requestQuery<null>('post', '/api/tools/importTable', { dbId, tables });
}

export function importAllTables(query: SysTableQuery) {
  return requestQuery<null>('post', '/api/tools/importAllTables', { ...query });
}

export function delTable(ids: number[]) {
  return requestQuery<null>('post', '/api/tools/delTable', { ids: ids.join(',') });
}

export function clearSysTable() {
  return requestQuery<null>('post', '/api/tools/clearSysTable');
}

/** One catalogue value of a column that differs from the stored one. */
export interface ColumnChange {
  columnName: string;
  field: string;
  stored: string;
  live: string;
}

/** How a stored table differs from its target's catalogue (or what a sync applied). */
export interface TableDiff {
  added: SysColumns[];
  dropped: SysColumns[];
  changed: ColumnChange[];
  tableComment: { stored: string; live: string } | null;
  missing: boolean;
}

/** How a profile's stored tables differ from its catalogue. */
export interface DbDiff {
  tablesAdded: string[];
  tablesDropped: string[];
  tablesChanged: Array<{ tbName: string; id: number; added: number; dropped: number; changed: number }>;
}

export function diffTable(id: number) {
  return requestQuery<TableDiff>('post', '/api/tools/diffTable', { id });
}

export function diffDb(dbId: IdParam) {
  return requestQuery<DbDiff>('post', '/api/tools/diffDb', { dbId });
}

export function syncTable(id: number) {
  return requestQuery<TableDiff>('post', '/api/tools/syncTable', { id });
}
