// Record shapes as the server sends them (JSON keys of the store records and
// of the target catalogue rows).

export interface Model {
  id?: number | string;
  createTime?: string;
  updateTime?: string;
  deleted?: number;
}

/** A connection profile. */
export interface SysDb extends Model {
  dbType?: string;
  title?: string;
  user?: string;
  pwd?: string;
  host?: string;
  port?: string;
  dbName?: string;
  remark?: string;
  packageName?: string;
  [key: string]: unknown;
}

/** An imported column. */
export interface SysColumns extends Model {
  tableId?: number;
  columnName?: string;
  columnComment?: string;
  columnType?: string;
  isInsert?: string;
  isList?: string;
  isQuery?: string;
  queryType?: string;
  isRequired?: string;
  htmlType?: string;
  dictType?: string;
  [key: string]: unknown;
}

/** An imported table with its generation attributes. */
export interface SysTables extends Model {
  dbId?: number;
  dbName?: string;
  tbName?: string;
  tableComment?: string;
  className?: string;
  tplCategory?: string;
  packageName?: string;
  moduleName?: string;
  funcName?: string;
  funcAuthor?: string;
  sort?: number | string;
  remark?: string;
  createSql?: string;
  treeCode?: string;
  treeName?: string;
  treeParentCode?: string;
  columns?: SysColumns[] | null;
  params?: Record<string, unknown>;
  [key: string]: unknown;
}

/** One table of a target database's catalogue. */
export interface MysqlTable {
  tableName: string;
  tableComment?: string;
  createTime?: string;
  createSql?: string;
  [key: string]: unknown;
}

export interface Page<T> {
  list: T[] | null;
  count: number;
  pageIndex: number;
  pageSize: number;
}

export interface DictOption {
  dictType: string;
  dictName: string;
}

export interface ThanksEntry {
  nickName?: string;
  content?: string;
  [key: string]: unknown;
}

/** Preview answer: group name → file name → file text. */
export type PreviewData = Record<string, Record<string, string>>;
