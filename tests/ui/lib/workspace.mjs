// Helpers for the table workspace cases.
import { assert } from './harness.mjs';
import { until } from './browser.mjs';

let profileCount = 0;

/** Stores a new profile of the MariaDB fixture and returns it with its id. */
export async function freshProfile(api, mariadb, remark = 'workspace') {
  profileCount++;
  const saved = await api.saveDB({ dbType: 'mysql', host: mariadb.host, port: String(mariadb.port), dbName: mariadb.dbName, user: mariadb.user, pwd: mariadb.pwd, remark: `${remark}-${profileCount}` });
  assert(saved && saved.id, 'saved profile has an id');
  return saved;
}

/** Imports `names` (comma-separated) for `dbId` and returns the stored rows by name. */
export async function importTables(api, dbId, names) {
  await api.importTable(dbId, names);
  const page = await api.listSysTable(dbId);
  const byName = {};
  for (const row of page.list ?? []) byName[row.tbName] = row;
  return byName;
}

export async function openWorkspace(page, base, dbId) {
  await page.goto(`${base}/static/#/gen/gen?dbId=${dbId}`);
  await page.locator('.sys-tables').waitFor();
}

/** The workspace table row whose name cell reads `name`. */
export function workspaceRow(page, name) {
  return page.locator('.sys-tables .arco-table-tr', { has: page.locator('.table-name', { hasText: new RegExp(`^${name}$`) }) });
}

export async function workspaceNames(page) {
  return (await page.locator('.sys-tables .table-name').allInnerTexts()).map((s) => s.trim());
}

export async function waitForNames(page, expected) {
  const want = JSON.stringify([...expected].sort());
  await until(`workspace rows ${want}`, async () => JSON.stringify((await workspaceNames(page)).sort()) === want, 15000);
}
