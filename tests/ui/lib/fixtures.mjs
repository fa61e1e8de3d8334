// Outside peers of the browser tests.
//
// MariaDB: the connection of a server holding the sample schema, given by the
// environment (VINTREL_MARIADB_HOST, _PORT, _USER, _PASSWORD, _DB) or by a file
// named in VINTREL_MARIADB_ENV with the same keys as KEY=VALUE lines.
import fs from 'node:fs';

const KEYS = ['HOST', 'PORT', 'USER', 'PASSWORD', 'DB'];

export function mariadbFromEnv(env = process.env) {
  const values = {};
  if (env.VINTREL_MARIADB_ENV && fs.existsSync(env.VINTREL_MARIADB_ENV)) {
    for (const line of fs.readFileSync(env.VINTREL_MARIADB_ENV, 'utf8').split('\n')) {
      const m = /^\s*(?:export\s+)?(VINTREL_MARIADB_[A-Z]+)\s*=\s*"?([^"]*)"?\s*$/.exec(line);
      if (m) values[m[1]] = m[2];
    }
  }
  for (const key of KEYS) {
    const name = `VINTREL_MARIADB_${key}`;
    if (env[name] !== undefined) values[name] = env[name];
  }
  if (!values.VINTREL_MARIADB_HOST || !values.VINTREL_MARIADB_PORT) return null;
  return {
    host: values.VINTREL_MARIADB_HOST,
    port: values.VINTREL_MARIADB_PORT,
    user: values.VINTREL_MARIADB_USER ?? 'root',
    pwd: values.VINTREL_MARIADB_PASSWORD ?? '',
    dbName: values.VINTREL_MARIADB_DB ?? 'sakila',
  };
}
