// The table workspace and its import dialog.
import { test, assert, assertEqual, skip } from '../lib/harness.mjs';
import { dialog, dismissToasts, expectToast, recordRequests, shoot, until } from '../lib/browser.mjs';
import { freshProfile, importTables, openWorkspace, waitForNames, workspaceNames, workspaceRow } from '../lib/workspace.mjs';

const STATIC = 'GET /static/';
const BASE_NEEDS = [STATIC, 'POST /api/tools/saveDB', 'POST /api/tools/listSysTable', 'POST /api/tools/importTable'];
const DB = { fixtures: ['mariadb'] };

// Tables and views of the sample schema.
const SAKILA_TABLES = 16;
const SAKILA_VIEWS = 7;

test('workspace: without dbId the list call is refused and the table stays empty', { needs: [STATIC, 'POST /api/tools/listSysTable'] }, async ({ page, base }) => {
  await page.goto(`${base}/static/#/gen/gen`);
  assertEqual(await expectToast(page, '数据为ID不能为空'), 'error', 'toast kind');
  assertEqual(await page.locator('.sys-tables .arco-table-tr-empty').count(), 1, 'empty table');
  await page.locator('.sys-tables .arco-empty-description', { hasText: '暂无数据' }).waitFor();
});

test('import dialog: first load after 2 s, filters, paging and importing one table with 选择', { needs: [...BASE_NEEDS, 'POST /api/tools/listDBTable', 'POST /api/tools/showTableCreate4Mysql'], ...DB }, async ({ page, base, api, mariadb, screenshots }) => {
  const profile = await freshProfile(api, mariadb);
  const requests = recordRequests(page);
  const opened = Date.now();
  await openWorkspace(page, base, profile.id);
  const lists = () => requests.filter((r) => r.path === '/api/tools/listDBTable');
  await until('first table list', async () => lists().length === 1, 6000);
  assert(Date.now() - opened >= 1900, 'the first list waits 2 s');
  assertEqual([lists()[0].query.dbId, lists()[0].query.pageIndex, lists()[0].query.pageSize], [String(profile.id), '1', '10'], 'first list parameters');

  await page.locator('.btn-import').click();
  const dlg = dialog(page, '导入表');
  await dlg.locator('.import-table .arco-table-tr').nth(1).waitFor();
  await dlg.locator('.arco-pagination-total', { hasText: `共 ${SAKILA_TABLES + SAKILA_VIEWS} 条` }).waitFor();
  const width = await dlg.evaluate((el) => el.offsetWidth);
  assert(Math.abs(width - 1440 * 0.8) < 2, `dialog is 80% wide: ${width}`);
  await shoot(page, screenshots, 'import-dialog');

  // On page 3, typing a filter asks for page 3 of the filtered list.
  await dlg.locator('.arco-pagination-item', { hasText: /^3$/ }).click();
  await until('page 3 load', async () => lists().at(-1).query.pageIndex === '3');
  await dlg.getByPlaceholder('请输入表名称').pressSequentially('film');
  const typed = () => lists().filter((r) => ['f', 'fi', 'fil', 'film'].includes(r.query.tableName));
  await until('one list per keystroke', async () => typed().length === 4);
  assertEqual(typed().map((r) => [r.query.tableName, r.query.pageIndex]), [['f', '3'], ['fi', '3'], ['fil', '3'], ['film', '3']], 'filter loads');
  await dlg.locator('.arco-pagination-item', { hasText: /^1$/ }).click();
  await until('filtered rows', async () => (await dlg.locator('.import-table .table-name').count()) === 7);

  // Hovering a name fetches its create statement every time.
  const shows = () => requests.filter((r) => r.path === '/api/tools/showTableCreate4Mysql').length;
  const filmName = dlg.locator('.table-name', { hasText: /^film$/ });
  await filmName.hover();
  await page.locator('.arco-popover .cm-content', { hasText: 'CREATE TABLE' }).waitFor();
  await page.mouse.move(5, 5);
  await filmName.hover();
  await until('second fetch', async () => shows() === 2);

  const row = dlg.locator('.import-table .arco-table-tr', { has: page.locator('.table-name', { hasText: /^film$/ }) });
  await row.locator('button', { hasText: '选择' }).click();
  assertEqual(await expectToast(page, '添加成功！'), 'info', 'import toast kind');
  assert(await dlg.isVisible(), 'the dialog stays open');

  // Reset empties the filters and loads with the profile id alone.
  await dlg.locator('.import-filter button', { hasText: '重置' }).click();
  await until('reset load', async () => JSON.stringify(lists().at(-1).query) === JSON.stringify({ dbId: String(profile.id) }));
  assertEqual(await dlg.getByPlaceholder('请输入表名称').inputValue(), '', 'filter emptied');
  await dlg.locator('.arco-modal-footer button', { hasText: '取消' }).click();
  await waitForNames(page, ['film']);
});

test('import dialog: confirm with nothing ticked is refused; ticked tables are imported', { needs: [...BASE_NEEDS, 'POST /api/tools/listDBTable'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  await openWorkspace(page, base, profile.id);
  await page.locator('.btn-import').click();
  const dlg = dialog(page, '导入表');
  await dlg.locator('.import-table .table-name').first().waitFor({ timeout: 8000 });
  await dlg.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, 'tables 不能为空！'), 'error', 'refusal toast');
  assertEqual((await api.listSysTable(profile.id)).count, 0, 'nothing imported');

  await page.locator('.btn-import').click();
  await dlg.getByPlaceholder('请输入表名称').fill('actor');
  await until('actor rows', async () => (await dlg.locator('.import-table .table-name').allInnerTexts()).every((n) => n.includes('actor')));
  for (const name of ['actor', 'film_actor']) {
    await dlg.locator('.import-table .arco-table-tr', { has: page.locator('.table-name', { hasText: new RegExp(`^${name}$`) }) }).locator('.arco-checkbox').click();
  }
  await dismissToasts(page);
  await dlg.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  await expectToast(page, '添加成功！');
  await waitForNames(page, ['actor', 'film_actor']);
});

test('workspace: 增量导入 imports every table and view of the profile', { needs: [...BASE_NEEDS, 'POST /api/tools/importAllTables'], ...DB }, async ({ page, base, api, mariadb, screenshots }) => {
  const profile = await freshProfile(api, mariadb);
  await openWorkspace(page, base, profile.id);
  const requests = recordRequests(page);
  // The import call is held back for 5.6 s on its way to the server, so that
  // the page's periodic search shows while it runs.
  await page.route('**/api/tools/importAllTables**', async (route) => {
    await new Promise((r) => setTimeout(r, 5600));
    await route.continue();
  });
  const searches = () => requests.filter((r) => r.path === '/api/tools/listSysTable').length;
  const started = Date.now();
  await page.locator('.btn-import-all').click();
  await page.locator('.action-bar .busy').waitFor();
  assertEqual(await expectToast(page, `添加成功！导入表(视图)数量：${SAKILA_TABLES + SAKILA_VIEWS}`, 60000), 'info', 'import toast');
  await page.locator('.action-bar .busy').waitFor({ state: 'detached' });
  const ticks = Math.floor((Date.now() - started) / 5000);
  const during = searches();
  assert(during >= 1 && during <= ticks + 1, `one search every 5 s while the import runs: ${during} in ${ticks * 5}+ s`);
  await page.waitForTimeout(5500);
  assertEqual(searches(), during, 'no search after the import ended');
  assertEqual((await api.listSysTable(profile.id)).count, SAKILA_TABLES + SAKILA_VIEWS, 'stored tables');
  const call = requests.find((r) => r.path === '/api/tools/importAllTables');
  assertEqual(call.query.dbId, String(profile.id), 'import parameters');
  await page.locator('.gen-filter button', { hasText: '搜索' }).click();
  await page.locator('.sys-tables .arco-pagination-total', { hasText: `共 ${SAKILA_TABLES + SAKILA_VIEWS} 条` }).waitFor();
  await page.waitForTimeout(300);
  await shoot(page, screenshots, 'workspace');
});

test('workspace: quick keystrokes in a comment and a sort field end up stored whole', { needs: [...BASE_NEEDS, 'POST /api/tools/updateTbCol', 'POST /api/tools/getSysTableInfo'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  const rows = await importTables(api, profile.id, 'actor,address');
  await openWorkspace(page, base, profile.id);
  await waitForNames(page, ['actor', 'address']);
  const comment = workspaceRow(page, 'actor').locator('.comment-input input');
  await comment.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('abc', { delay: 0 });
  await until('comment stored', async () => (await api.tableInfo(rows.actor.id)).info.tableComment === 'abc', 10000);
  await page.waitForTimeout(500);
  assertEqual((await api.tableInfo(rows.actor.id)).info.tableComment, 'abc', 'comment after the last store');

  const sort = workspaceRow(page, 'address').locator('.sort-input input');
  await sort.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('250', { delay: 0 });
  await until('sort stored', async () => String((await api.tableInfo(rows.address.id)).info.sort) === '250', 10000);
  const requests = recordRequests(page);
  await page.locator('.gen-filter button', { hasText: '搜索' }).click();
  await until('higher sort first', async () => (await workspaceNames(page))[0] === 'address');
  const search = requests.filter((r) => r.path === '/api/tools/listSysTable').at(-1);
  assertEqual(search.query, { pageIndex: '1', pageSize: '10', dbName: '', tbName: '', tableComment: '', dbId: String(profile.id) }, 'search parameters');

  // Reset loads with dbName and dbId only, so the server's default paging applies.
  await page.locator('.gen-filter').getByPlaceholder('请输入表名称').fill('addr');
  await page.locator('.gen-filter button', { hasText: '重置' }).click();
  await until('reset load', async () => JSON.stringify(requests.filter((r) => r.path === '/api/tools/listSysTable').at(-1).query) === JSON.stringify({ dbName: '', dbId: String(profile.id) }));
  await waitForNames(page, ['actor', 'address']);
});

test('workspace: the create statement is fetched on the first hover only and stored', { needs: [...BASE_NEEDS, 'POST /api/tools/updateTbCol', 'POST /api/tools/showTableCreate4Mysql', 'POST /api/tools/getSysTableInfo'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  const rows = await importTables(api, profile.id, 'actor');
  await api.ok('/api/tools/updateTbCol', { query: { id: rows.actor.id, name: 'create_sql', value: '' } });
  const requests = recordRequests(page);
  await openWorkspace(page, base, profile.id);
  const name = workspaceRow(page, 'actor').locator('.table-name');
  await name.hover();
  await page.locator('.arco-popover .cm-content', { hasText: 'CREATE TABLE' }).waitFor();
  await until('stored statement', async () => /CREATE TABLE/.test((await api.tableInfo(rows.actor.id)).info.createSql));
  await page.mouse.move(5, 5);
  await page.waitForTimeout(300);
  await name.hover();
  await page.waitForTimeout(500);
  assertEqual(requests.filter((r) => r.path === '/api/tools/showTableCreate4Mysql').length, 1, 'fetches');
  const fetch = requests.find((r) => r.path === '/api/tools/showTableCreate4Mysql');
  assertEqual(fetch.query, { tableName: 'actor', dbId: String(profile.id) }, 'fetch parameters');
});

test('workspace: the sync icon writes the comment back to the target table', { needs: [...BASE_NEEDS, 'POST /api/tools/updateTbCol', 'POST /api/tools/db/alterTableComment', 'POST /api/tools/listDBTable'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  await importTables(api, profile.id, 'category');
  await openWorkspace(page, base, profile.id);
  const comment = workspaceRow(page, 'category').locator('.comment-input input');
  await comment.fill("ui's comment");
  await workspaceRow(page, 'category').locator('.sync').click();
  assertEqual(await expectToast(page, 'Success'), 'success', 'sync toast');
  const target = await api.ok('/api/tools/listDBTable', { query: { dbId: profile.id, tableName: 'category' } });
  const row = target.data.list.find((t) => t.tableName === 'category');
  assertEqual(row.tableComment, "ui's comment", 'target comment');
  await api.ok('/api/tools/db/alterTableComment', { query: { dbId: profile.id, tableName: 'category', comment: '' } });
});

test('workspace: preview lists the files by group and generation writes them under /app_gen/codes', { needs: [...BASE_NEEDS, 'POST /api/tools/previewCode', 'POST /api/tools/genCode'], ...DB }, async ({ page, base, api, mariadb, screenshots }) => {
  const profile = await freshProfile(api, mariadb);
  const rows = await importTables(api, profile.id, 'actor');
  const answer = await api.send('POST', '/api/tools/previewCode', { query: { id: rows.actor.id } });
  if (answer.body && answer.body.msg === 'template not found!') skip('no code templates under resources/template yet');
  assertEqual(answer.body && answer.body.code, 200, `preview answer ${answer.text.slice(0, 200)}`);
  const preview = answer.body.data;
  const groups = Object.keys(preview);
  await openWorkspace(page, base, profile.id);
  await workspaceRow(page, 'actor').locator('.row-preview').click();
  const dlg = dialog(page, '预览代码');
  await until('tag lines', async () => (await dlg.locator('.tag-line').count()) === groups.length);
  assertEqual((await dlg.locator('.cm-content').innerText()).trim(), '', 'editor empty until a tag is clicked');
  const [firstGroup] = groups;
  const [firstFile] = Object.keys(preview[firstGroup]);
  await dlg.locator('.file-tag', { hasText: firstFile }).first().click();
  const firstLine = preview[firstGroup][firstFile].split('\n').find((l) => l.trim()) ?? '';
  await until('file text in the editor', async () => (await dlg.locator('.cm-content').innerText()).includes(firstLine.trim()));
  await shoot(page, screenshots, 'preview-dialog');
  await dlg.locator('.arco-modal-footer button', { hasText: '确定' }).click();

  await workspaceRow(page, 'actor').locator('.row-gen').click();
  assertEqual(await expectToast(page, 'Code generated successfully！', 30000), 'warning', 'generation toast');
  const listing = await fetch(`${base}/app_gen/codes/`);
  assertEqual(listing.status, 200, 'generated directory listed');
});

// Documents are named after the profile's database: "数据库设计文档_<db>_<date>.docx",
// "<db>_数据库文档_<date>.html" and "<db>_数据库文档_<date>.md".
async function appGenFile(base, ext, dbName) {
  const listing = await (await fetch(`${base}/app_gen/`)).text();
  const names = [...listing.matchAll(/href="([^"]+)"/g)].map((m) => decodeURIComponent(m[1]));
  return names.find((n) => n.endsWith(ext) && n.includes(dbName) && n.includes('数据库'));
}

test('workspace: export Word, HTML and Markdown and fetch the files from /app_gen/', { needs: [...BASE_NEEDS, 'POST /api/tools/genDoc'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  await importTables(api, profile.id, 'actor,film');
  const requests = recordRequests(page);
  await openWorkspace(page, base, profile.id);
  await waitForNames(page, ['actor', 'film']);
  for (const [button, type, ext, check] of [
    ['导出WORD', 'docx', '.docx', (buf) => buf.subarray(0, 2).toString() === 'PK'],
    ['导出HTML', 'html', '.html', (buf) => buf.toString().includes('actor')],
    ['导出MD', 'md', '.md', (buf) => buf.toString().includes('actor')],
  ]) {
    await dismissToasts(page);
    const exportButton = page.locator(`.btn-export-${type}`);
    assertEqual((await exportButton.innerText()).trim(), button, 'export button text');
    // Held back on its way to the server until the buttons have been looked at.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/api/tools/genDoc**', async (route) => {
      await held;
      await route.continue();
    });
    await exportButton.click();
    await page.locator('.action-bar .busy').waitFor();
    const disabled = await page.locator('.action-bar button[class*=btn-export-]').evaluateAll((els) => els.map((e) => e.disabled));
    assertEqual(disabled, ['docx', 'html', 'md'].map((t) => t === type), `only ${button} disabled while it runs`);
    release();
    assertEqual(await expectToast(page, /^success！$/, 30000), 'warning', `${button} toast`);
    await page.unroute('**/api/tools/genDoc**');
    const call = requests.filter((r) => r.path === '/api/tools/genDoc').at(-1);
    assertEqual(call.query, { id: String(profile.id), typeCode: type }, `${button} parameters`);
    const name = await appGenFile(base, ext, mariadb.dbName);
    assert(name, `${ext} document listed under /app_gen/`);
    // Beside the toast, the written document's name links to where it is served.
    const link = page.locator('.action-bar .export-link a');
    await until(`${button} link`, async () => (await link.count()) === 1 && (await link.innerText()).trim() === name.replace(/^\.?\//, ''));
    const res = await fetch(base + (await link.getAttribute('href')));
    assertEqual(res.status, 200, `${ext} download through the link`);
    assert(check(Buffer.from(await res.arrayBuffer())), `${ext} content`);
  }
});

test('workspace: an export with no rows listed first asks to import all tables', { needs: [...BASE_NEEDS, 'POST /api/tools/importAllTables', 'POST /api/tools/genDoc'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  await openWorkspace(page, base, profile.id);
  await page.locator('.gen-filter').getByPlaceholder('请输入表名称').fill('no_such_table');
  await page.waitForTimeout(500);
  await page.locator('.btn-export-md').click();
  const ask = page.locator('.arco-modal', { hasText: '是否确认导入所有表结构?' });
  await ask.waitFor();
  assertEqual((await ask.locator('.arco-modal-title').innerText()).trim(), '提示', 'first title');
  await ask.locator('button', { hasText: '确定' }).click();
  const second = page.locator('.arco-modal', { hasText: '是否确认导出文档' });
  await second.waitFor({ timeout: 60000 });
  assertEqual((await api.listSysTable(profile.id)).count, SAKILA_TABLES + SAKILA_VIEWS, 'all tables imported first');
  await dismissToasts(page);
  await second.locator('button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, /^success！$/, 30000), 'warning', 'export toast');
});

test('workspace: delete ticked tables and delete all, with confirmations', { needs: [...BASE_NEEDS, 'POST /api/tools/delTable', 'POST /api/tools/clearSysTable'], ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  const other = await freshProfile(api, mariadb, 'other');
  await importTables(api, profile.id, 'actor,address,city');
  await importTables(api, other.id, 'country');
  await openWorkspace(page, base, profile.id);
  await waitForNames(page, ['actor', 'address', 'city']);

  await page.locator('.btn-delete').click();
  assertEqual(await expectToast(page, '请勾选需要删除的数据！'), 'error', 'nothing ticked');

  await dismissToasts(page);
  await workspaceRow(page, 'actor').locator('.arco-checkbox').click();
  await page.locator('.btn-delete').click();
  let ask = page.locator('.arco-modal', { hasText: '是否确认删除所选择的数据项?' });
  await ask.locator('button', { hasText: '取消' }).click();
  assertEqual(await expectToast(page, '删除操作已取消'), 'info', 'cancel toast');
  assertEqual((await api.listSysTable(profile.id)).count, 3, 'nothing deleted on cancel');

  await dismissToasts(page);
  await page.locator('.btn-delete').click();
  ask = page.locator('.arco-modal', { hasText: '是否确认删除所选择的数据项?' });
  await ask.locator('button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, '选择数据删除成功'), 'success', 'delete toast');
  await waitForNames(page, ['address', 'city']);

  await dismissToasts(page);
  await page.locator('.btn-delete-all').click();
  ask = page.locator('.arco-modal', { hasText: '是否确认删除全部已经导入的数据项?' });
  await ask.locator('button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, '数据删除成功'), 'success', 'clear toast');
  await waitForNames(page, []);
  assertEqual((await api.listSysTable(other.id)).count, 0, 'other profile cleared too');
});

test('workspace: names its profile, follows a changed dbId in the address, and says when the profile is unknown', { needs: [...BASE_NEEDS, 'POST /api/tools/listDB', 'POST /api/tools/listDBTable'], ...DB }, async ({ page, base, api, mariadb }) => {
  const first = await freshProfile(api, mariadb);
  const second = await api.saveDB({ dbType: 'mysql', host: mariadb.host, port: String(mariadb.port), dbName: mariadb.dbName, user: mariadb.user, pwd: mariadb.pwd, remark: 'second', name: 'second-shop' });
  await importTables(api, first.id, 'actor,address');
  await importTables(api, second.id, 'city');
  await openWorkspace(page, base, first.id);
  await waitForNames(page, ['actor', 'address']);
  const line = page.locator('.profile-line');
  await until('first profile named', async () => (await line.innerText()).includes(`${mariadb.dbName} #${first.id}`));
  assert((await line.innerText()).includes(`${mariadb.host}:${mariadb.port}/${mariadb.dbName}`), `where the database is: ${await line.innerText()}`);

  // Only the address changes: the same page shows the other profile's tables, ticks and filter gone.
  await workspaceRow(page, 'actor').locator('.arco-checkbox').click();
  const requests = recordRequests(page);
  await page.goto(`${base}/static/#/gen/gen?dbId=${second.id}`);
  await waitForNames(page, ['city']);
  await until('second profile named', async () => (await line.innerText()).includes(`second-shop #${second.id}`));
  assertEqual(requests.filter((r) => r.path === '/api/tools/listSysTable').at(-1).query.dbId, String(second.id), 'list of the new profile');
  assertEqual(await page.locator('.sys-tables .arco-table-tr .arco-checkbox-checked').count(), 0, 'no ticks carried over');
  // The import dialog lists the new profile's target again.
  await until('import list of the new profile', async () => requests.some((r) => r.path === '/api/tools/listDBTable' && r.query.dbId === String(second.id)));

  await page.goto(`${base}/static/#/gen/gen?dbId=987654`);
  await page.locator('.profile-line .profile-missing', { hasText: '找不到连接 #987654' }).waitFor();
  await waitForNames(page, []);
});

test('import dialog: a failed background load shows no toast; the dialog shows the failure when opened', { needs: [...BASE_NEEDS, 'POST /api/tools/listDBTable'], ...DB }, async ({ page, base, api, mariadb }) => {
  // Stored without its password, as a profile typed without one is.
  const profile = await api.saveDB({ dbType: 'mysql', host: mariadb.host, port: String(mariadb.port), dbName: mariadb.dbName, user: mariadb.user, pwd: '', remark: 'no-password' });
  const answers = [];
  page.on('response', async (res) => {
    if (res.url().includes('/api/tools/listDBTable')) answers.push(await res.json().catch(() => null));
  });
  await openWorkspace(page, base, profile.id);
  await until('background load answered', async () => answers.length === 1, 8000);
  assert(answers[0] && answers[0].code !== 200 && /Access denied/.test(answers[0].msg), `the load failed: ${JSON.stringify(answers[0])}`);
  await page.waitForTimeout(500);
  assertEqual(await page.locator('.arco-message').count(), 0, 'toasts after the background load');

  await page.locator('.btn-import').click();
  const dlg = dialog(page, '导入表');
  const alert = dlg.locator('.load-error');
  await alert.waitFor();
  assert(/Access denied/.test(await alert.innerText()), `the failure in the dialog: ${await alert.innerText()}`);
  assertEqual(answers.length, 1, 'opening the dialog does not load');

  // A load the user asks for still reports its failure as a toast.
  await dlg.locator('.import-filter button', { hasText: '搜索' }).click();
  assertEqual(await expectToast(page, 'Access denied'), 'error', 'toast of the asked-for load');
  await alert.waitFor();
});
