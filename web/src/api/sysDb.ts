// Connection profile calls. Profile fields travel in form bodies because they
// include the password.
import { requestForm, requestQuery, type CallOptions } from './request';
import type { SysDb, SysDbForm } from './types';

export function listDB() {
  return requestQuery<SysDb[] | null>('post', '/api/tools/listDB');
}

export function saveDB(profile: SysDbForm) {
  return requestForm<SysDb>('/api/tools/saveDB', profile);
}

export function testConn(profile: SysDbForm, options?: CallOptions) {
  return requestForm<null>('/api/tools/testConn', profile, options);
}

/** Copies a profile; `name` names the copy (a form stores it as the title). */
export function copyConn(profile: SysDb & { name?: string }) {
  return requestForm<SysDb>('/api/tools/copyConn', profile);
}

export function delConn(id: number) {
  return requestQuery<SysDb>('post', '/api/tools/delConn', { id });
}
