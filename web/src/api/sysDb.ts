// Connection profile calls. Profile fields travel in form bodies because they
// include the password.
import { requestForm, requestQuery } from './request';
import type { SysDb, SysDbForm } from './types';

export function listDB() {
  return requestQuery<SysDb[] | null>('post', '/api/tools/listDB');
}

export function saveDB(profile: SysDbForm) {
  return requestForm<SysDb>('/api/tools/saveDB', profile);
}

export function testConn(profile: SysDbForm) {
  return requestForm<null>('/api/tools/testConn', profile);
}

export function copyConn(profile: SysDb) {
  return requestForm<SysDb>('/api/tools/copyConn', profile);
}

export function delConn(id: number) {
  return requestQuery<SysDb>('post', '/api/tools/delConn', { id });
}
