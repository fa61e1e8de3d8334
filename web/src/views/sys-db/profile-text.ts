// How a profile is named to the user: by its name (the stored title, which
// the command line's --profile also takes) or, without one, by its
// database, always with the id that names it everywhere.
import type { SysDb } from '@/api/types';
import { kindOf } from './kinds';

export function profileName(p: SysDb): string {
  return `${p.title || p.dbName} #${p.id}`;
}

/** Where the profile's database is: its file, or kind, user, server and database (and schema). */
export function profileWhere(p: SysDb): string {
  const kind = kindOf(p.dbType);
  if (kind?.file) return `${kind.label} ${p.dbName}`;
  const user = p.user ? `${p.user}@` : '';
  const schema = kind?.schema && p.schemaName ? `?schema=${p.schemaName}` : '';
  return `${kind?.label ?? p.dbType} ${user}${p.host}:${p.port}/${p.dbName}${schema}`;
}
