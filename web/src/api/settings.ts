// The program's version.
import { requestQuery } from './request';

export function getVersion() {
  return requestQuery<{ version: string }>('post', '/api/settings/version');
}
