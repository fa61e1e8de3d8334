// Connection profile calls. Profile fields travel in form bodies because they
// include the password.
import { requestForm, requestQuery } from './request';
import type { SysDb } from './types';

export function listDB() {
  return requestQuery<SysDb[] | null>('post', '/api/tools/listDB');
}

export function saveDB(profile: SysDb) {
  return requestForm<SysDb>('/api/tools/saveDB', profile);
}

export function testConn(profile: SysDb) {
  return requestForm<null>('/api/tools/testConn', profile);
}

export function copyConn(profile: SysDb) {
  return requestForm<SysDb>('/api/tools/copyConn', profile);
}

export function delConn(id: number | string) {
  return requestQuery<SysDb>('post', '/api/tools/delConn', { id });
}
