// The kinds of database a profile can name, in the order the form offers
// them: default port, whether the database is a file (no server, so no
// host, port, user or password), whether it has schemas, and whether this
// version can work with it at all.
import type { SysDbForm } from '@/api/types';

export interface DbKind {
  value: string;
  label: string;
  port?: string;
  file?: boolean;
  schema?: string;
  unsupported?: boolean;
}

export const DB_KINDS: DbKind[] = [
  { value: 'mysql', label: 'mysql', port: '3306' },
  { value: 'doris', label: 'doris', port: '9030' },
  { value: 'postgres', label: 'postgresql', port: '5432', schema: 'public' },
  { value: 'sqlite', label: 'sqlite', file: true },
  { value: 'ck', label: 'clickhouse', unsupported: true },
];

export function kindOf(value?: string): DbKind | undefined {
  return DB_KINDS.find((k) => k.value === value);
}

/**
 * The fields a save or a test sends: those the kind does not use are sent
 * empty, so that a profile never keeps a server address or a schema it was
 * not meant to have.
 */
export function sentFields(form: SysDbForm): SysDbForm {
  const kind = kindOf(form.dbType);
  const out: SysDbForm = { ...form };
  if (kind?.file) Object.assign(out, { host: '', port: '', user: '', pwd: '' });
  if (!kind?.schema) out.schemaName = '';
  return out;
}
