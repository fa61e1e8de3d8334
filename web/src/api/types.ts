// Record shapes as the server sends them (JSON keys of the store records and
// of the target catalogue rows), shared by the API modules and the pages.
// Each record lists the keys the UI reads or writes. The server sends more
// keys than these; a record the UI sends back whole (a profile it copies, a
// table it stores again) carries them along unchanged.

/** Keys every stored record carries. */
export interface Model {
  id: number;
  createTime: string;
  updateTime: string;
  deleted: number;
}

/** A record id as a request parameter: the empty text when the page has none. */
export type IdParam = number | '';

/** A connection profile. */
export interface SysDb extends Model {
  dbType: string;
  title: string;
  user: string;
  pwd: string;
  host: string;
  port: string;
  dbName: string;
  /** The schema of a PostgreSQL profile ("public" when not given). */
  schemaName?: string;
  remark: string;
  packageName: string;
}

/**
 * The profile form's model: a profile's keys as typed, without `id` for a
 * profile never saved and with the empty text as `id` for a new one, and its
 * name under the key that a form stores.
 */
export type SysDbForm = Partial<Omit<SysDb, 'id'>> & {
  id?: IdParam;
  /** The profile's name: a form stores it as `title` (a form's `title` key is not read). */
  name?: string;
};

/** An imported column. Flags are the texts "1" (on) and "0" (off). */
export interface SysColumns extends Model {
  tableId: number;
  columnName: string;
  columnComment: string;
  columnType: string;
  isInsert: string;
  isList: string;
  isQuery: string;
  queryType: string;
  isRequired: string;
  htmlType: string;
  /** The TypeScript type; empty on columns imported before it was kept. */
  tsType?: string;
  dictType: string;
}

/** Tree settings sent along with a table when it is stored whole. */
export interface TreeParams {
  treeCode: string;
  treeName: string;
  treeParentCode: string;
}

/** An imported table with its generation attributes. */
export interface SysTables extends Model, TreeParams {
  dbId: number;
  dbName: string;
  tbName: string;
  tableComment: string;
  className: string;
  tplCategory: string;
  packageName: string;
  moduleName: string;
  funcName: string;
  funcAuthor: string;
  /** A number from the server; the text typed in the workspace's sort field. */
  sort: number | string;
  remark: string;
  createSql: string;
  columns: SysColumns[] | null;
  params: TreeParams;
}

/** One table of a target database's catalogue. */
export interface MysqlTable {
  tableName: string;
  tableComment: string;
  createTime: string;
  createSql: string;
}

/** One page of a list answer. */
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

/** One entry of the thanks list kept by the vendor's service. */
export interface ThanksEntry {
  nickName?: string;
  content?: string;
}

/** Preview answer: group name → file name → file text. */
export type PreviewData = Record<string, Record<string, string>>;
/** previewCode's data: file groups, and `warnings` when code was limited or names were rewritten. */
export type PreviewAnswer = Record<string, Record<string, string> | string[]>;
/** genCode's data: empty text, or the warnings when code was limited or names were rewritten. */
export type GenCodeData = string | { warnings?: string[] };

/** A generated file beside the one on disk: not there yet, equal, or different. */
export type FileStatus = 'new' | 'same' | 'changed';
export interface FileDiff {
  /** Below app_gen/codes, "/" separated. */
  path: string;
  status: FileStatus;
  /** Changed files: the unified diff from the file on disk to the generated text. */
  diff?: string;
  /** Changed files: the file on disk is not what the last generation wrote (edited by hand). */
  edited?: boolean;
}
/** diffCode's data. */
export interface DiffAnswer {
  files: FileDiff[];
  warnings?: string[];
}
