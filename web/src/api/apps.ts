// Feedback and thanks list, passed on by the server to the vendor's service.
import { requestQuery } from './request';
import type { ThanksEntry } from './types';

export interface Suggestion {
  app: string;
  nickName?: string;
  email?: string;
  content?: string;
}

export function listThanks() {
  return requestQuery<{ list: ThanksEntry[] | null }>('post', '/api/apps/listThanks?app=vintrel');
}

export function suggest(form: Suggestion) {
  return requestQuery<unknown>('post', '/api/apps/suggest', { ...form });
}
