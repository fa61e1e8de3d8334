// Calls that read or change a target database's catalogue.
import { requestQuery, type CallOptions } from './request';
import type { IdParam, MysqlTable, Page } from './types';

export interface DbTableQuery {
  dbId: IdParam;
  pageIndex?: number;
  pageSize?: number;
  tableName?: string;
  tableComment?: string;
}

export function listDBTable(query: DbTableQuery, options?: CallOptions) {
  return requestQuery<Page<MysqlTable>>('post', '/api/tools/listDBTable', { ...query }, options);
}

export function showTableCreate(dbId: IdParam, tableName: string) {
  return requestQuery<string>('post', '/api/tools/showTableCreate4Mysql', { tableName, dbId });
}

export function alterTableComment(dbId: number, tableName: string, comment: string) {
  return requestQuery<null>('post', '/api/tools/db/alterTableComment', { dbId, tableName, comment });
}
