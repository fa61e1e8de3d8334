// Re-sync of the table workspace with a target schema that changed after
// the import: the profile's change list and row marks, one table's change
// list applied with 确定同步, and new tables imported from the profile's list.
import { spawnSync } from 'node:child_process';
import { test, assert, assertEqual } from '../lib/harness.mjs';
import { dialog, expectToast, shoot, until } from '../lib/browser.mjs';
import { openWorkspace, waitForNames, workspaceRow } from '../lib/workspace.mjs';

const NEEDS = ['GET /static/', 'POST /api/tools/saveDB', 'POST /api/tools/importAllTables', 'POST /api/tools/diffDb', 'POST /api/tools/diffTable', 'POST /api/tools/syncTable'];
const DB = { fixtures: ['mariadb'] };

/** Runs `sql` on the test server with the MariaDB command-line client. */
function sql(mariadb, text) {
  const res = spawnSync('mariadb', ['-h', mariadb.host, '-P', String(mariadb.port), '-u', mariadb.user, `-p${mariadb.pwd}`], { input: text, encoding: 'utf8', timeout: 60000 });
  if (res.status !== 0) throw new Error(`mariadb failed: ${res.stderr || res.error}`);
}

const columnNames = (info) => info.list.map((c) => c.columnName);

test('sync: the profile marks changed tables; one table is synced keeping its edits; new tables are imported', { needs: NEEDS, ...DB }, async ({ page, base, api, mariadb, screenshots }) => {
  const schema = `sync_ui_${Date.now()}`;
  sql(mariadb, `CREATE DATABASE ${schema}; USE ${schema};
    CREATE TABLE person (id bigint PRIMARY KEY, name varchar(20) COMMENT 'who', gone int) COMMENT 'people';
    CREATE TABLE same (id int);
    CREATE TABLE dropme (id int);`);
  const profile = await api.saveDB({ dbType: 'mysql', host: mariadb.host, port: String(mariadb.port), dbName: schema, user: mariadb.user, pwd: mariadb.pwd, remark: schema });
  await api.ok('/api/tools/importAllTables', { query: { dbId: profile.id } });
  const person = (await api.listSysTable(profile.id)).list.find((t) => t.tbName === 'person');
  const nameCol = (await api.tableInfo(person.id)).list.find((c) => c.columnName === 'name');
  await api.ok('/api/tools/updateTbColCol', { query: { id: nameCol.id, name: 'html_type', value: 'textarea' } });
  sql(mariadb, `USE ${schema};
    ALTER TABLE person ADD COLUMN email varchar(64) COMMENT 'mail', DROP COLUMN gone, MODIFY name varchar(40) COMMENT 'full name';
    DROP TABLE dropme;
    CREATE TABLE fresh (id int);`);

  await openWorkspace(page, base, profile.id);
  await waitForNames(page, ['person', 'same', 'dropme']);
  await page.locator('.btn-sync-all').click();
  let dlg = dialog(page, '同步数据库表结构');
  await dlg.locator('.sync-list li.sync-changed', { hasText: 'person' }).waitFor();
  assertEqual((await dlg.locator('.sync-list > li.sync-dropped').allInnerTexts()).map((s) => s.split('（')[0].trim()), ['− dropme'], 'dropped tables');
  assertEqual((await dlg.locator('.sync-list > li.sync-added').allInnerTexts()).map((s) => s.trim()), ['+ fresh'], 'new tables');
  assertEqual((await workspaceRow(page, 'person').locator('.sync-mark').innerText()).trim(), '已变更', 'changed mark');
  assertEqual((await workspaceRow(page, 'dropme').locator('.sync-mark').innerText()).trim(), '已删除', 'dropped mark');
  assertEqual(await workspaceRow(page, 'same').locator('.sync-mark').count(), 0, 'unchanged table unmarked');
  await shoot(page, screenshots, 'sync-profile');
  await dlg.locator('.arco-modal-footer button', { hasText: '取消' }).click();

  await workspaceRow(page, 'person').locator('.row-sync').click();
  dlg = dialog(page, '同步表结构：person');
  await dlg.locator('.sync-list').waitFor();
  assertEqual((await dlg.locator('li.sync-added').allInnerTexts()).map((s) => s.trim()), ['+ email varchar(64) mail'], 'added column, green');
  assertEqual((await dlg.locator('li.sync-dropped').allInnerTexts()).map((s) => s.trim()), ['− gone int(11)'], 'dropped column, red');
  const changed = (await dlg.locator('li.sync-changed').allInnerTexts()).map((s) => s.replace(/\s+/g, ' ').trim());
  assert(changed.includes('name 类型：varchar(20) → varchar(40)'), `type old → new: ${changed}`);
  assert(changed.includes('name 描述：who → full name'), `comment old → new: ${changed}`);
  const added = await dlg.locator('li.sync-added').evaluate((el) => getComputedStyle(el).color);
  const dropped = await dlg.locator('li.sync-dropped').evaluate((el) => getComputedStyle(el).color);
  assert(/rgb\(\s*\d+,\s*1\d\d,/.test(added) && added !== dropped, `added green, dropped red: ${added} ${dropped}`);
  await shoot(page, screenshots, 'sync-table');
  await dlg.locator('.arco-modal-footer button', { hasText: '确定同步' }).click();
  assertEqual(await expectToast(page, '同步成功！'), 'success', 'sync toast');
  const info = await api.tableInfo(person.id);
  assertEqual(columnNames(info), ['id', 'name', 'email'], 'columns after the sync');
  const name = info.list.find((c) => c.columnName === 'name');
  assertEqual([name.columnType, name.columnComment, name.htmlType], ['varchar(40)', 'full name', 'textarea'], 'catalogue values taken, edit kept');
  await until('mark removed', async () => (await workspaceRow(page, 'person').locator('.sync-mark').count()) === 0);

  // The profile: nothing left to sync but the new table, imported on request.
  await page.locator('.btn-sync-all').click();
  dlg = dialog(page, '同步数据库表结构');
  await dlg.locator('.sync-import-added').waitFor();
  assertEqual(await dlg.locator('.sync-list > li.sync-changed').count(), 0, 'no changed table left');
  await dlg.locator('.sync-import-added').click();
  await dlg.locator('.arco-modal-footer button', { hasText: '确定同步' }).click();
  await expectToast(page, '已同步 0 张表，导入 1 张新表');
  await waitForNames(page, ['person', 'same', 'dropme', 'fresh']);
  assertEqual((await workspaceRow(page, 'dropme').locator('.sync-mark').innerText()).trim(), '已删除', 'dropped table stays marked');
  sql(mariadb, `DROP DATABASE ${schema};`);
});
