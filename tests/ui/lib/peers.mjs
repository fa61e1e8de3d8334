// The outside peers of the browser tests, started for the run by the shared
// test support scripts: a throw-away MariaDB server holding the sample schema,
// and the stand-in for the vendor's web service.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { freePort } from './server.mjs';
import { mariadbFromEnv } from './fixtures.mjs';

const UI_USER = 'vintrel_ui';
const UI_PASSWORD = 'ui-Pa55word';

function runScript(args, input) {
  const res = spawnSync('bash', args, { input, encoding: 'utf8', timeout: 180000 });
  if (res.status !== 0) throw new Error(`${args.slice(0, 2).join(' ')} failed: ${res.stderr || res.error}`);
  return res.stdout;
}

/**
 * Returns { conn, reason, stop() }: `conn` ({host, port, user, pwd, dbName}) of
 * the MariaDB server the tests use, or null with `reason`. A server named by the
 * environment (see fixtures.mjs) is used as it is; otherwise one is started in a
 * temporary directory and loaded with the sample schema.
 */
export async function startMariadb(repoRoot) {
  const given = mariadbFromEnv();
  if (given) return { conn: given, reason: '', stop: async () => {} };
  const script = path.join(repoRoot, 'tests', 'support', 'mariadb.sh');
  const schema = path.resolve(repoRoot, '..', 'shared', 'fixtures', 'sakila-schema.sql');
  if (!fs.existsSync(script)) return { conn: null, reason: 'tests/support/mariadb.sh is absent', stop: async () => {} };
  if (!fs.existsSync(schema)) return { conn: null, reason: '../shared/fixtures/sakila-schema.sql is absent', stop: async () => {} };
  if (!fs.existsSync('/usr/sbin/mariadbd')) return { conn: null, reason: 'mariadb-server is not installed', stop: async () => {} };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vintrel-ui-mariadb-'));
  const port = await freePort();
  const stop = async () => {
    spawnSync('bash', [script, 'stop', dir], { timeout: 60000 });
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    runScript([script, 'start', dir, String(port)]);
    runScript([script, 'sql', dir, schema]);
    runScript([script, 'sql', dir, '-'], `CREATE USER '${UI_USER}'@'%' IDENTIFIED BY '${UI_PASSWORD}';\nGRANT ALL ON *.* TO '${UI_USER}'@'%';\n`);
  } catch (err) {
    await stop();
    throw err;
  }
  return { conn: { host: '127.0.0.1', port: String(port), user: UI_USER, pwd: UI_PASSWORD, dbName: 'sakila' }, reason: '', stop };
}

/** The thanks list the vendor stub answers with. */
export const STUB_THANKS = [
  { nickName: '小王', content: '谢谢，文档生成很方便' },
  { nickName: 'Ada', content: 'Thanks for the tool!' },
];

/**
 * Starts tests/support/vendor_stub.py on a free loopback port. Returns
 * { url, requests(), stop() } or null when the stub or python3 is missing.
 * `requests()` lists what the stub received, one record per request.
 */
export async function startVendorStub(repoRoot) {
  const script = path.join(repoRoot, 'tests', 'support', 'vendor_stub.py');
  if (!fs.existsSync(script)) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vintrel-ui-vendor-'));
  const record = path.join(dir, 'requests.jsonl');
  const thanks = path.join(dir, 'thanks.json');
  fs.writeFileSync(thanks, JSON.stringify(STUB_THANKS));
  const child = spawn('python3', [script, '--port', '0', '--record', record, '--thanks', thanks], { stdio: ['ignore', 'pipe', 'pipe'] });
  const url = await new Promise((resolve) => {
    let out = '';
    const timer = setTimeout(() => resolve(null), 15000);
    child.on('error', () => resolve(null));
    child.on('exit', () => resolve(null));
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  const stop = async () => {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await new Promise((r) => {
        const t = setTimeout(r, 3000);
        child.once('exit', () => {
          clearTimeout(t);
          r();
        });
      });
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  if (!url) {
    await stop();
    return null;
  }
  return {
    url,
    requests: () => (fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []),
    stop,
  };
}
