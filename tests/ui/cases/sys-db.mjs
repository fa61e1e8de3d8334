// The connection page: profile cards, the profile form and the card actions.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test, assert, assertEqual } from '../lib/harness.mjs';
import { dialog, dismissToasts, expectToast, openRoute, recordRequests, shoot, until } from '../lib/browser.mjs';

const STATIC = 'GET /static/';
const LIST = 'POST /api/tools/listDB';
const SAVE = 'POST /api/tools/saveDB';
const DEL = 'POST /api/tools/delConn';

async function removeAllProfiles(api) {
  for (const p of await api.listDB()) await api.delConn(p.id);
}

function profileForm(page) {
  return dialog(page, '新建');
}

/** The form opened by 编辑 on the card of profile `id`. */
function editForm(page, id) {
  return dialog(page, `编辑连接 #${id}`);
}

// The page without profiles and the form opened from the new-profile tile;
// the page's requests from then on are recorded.
async function openFreshForm(page, base, api) {
  await removeAllProfiles(api);
  const requests = recordRequests(page);
  await openRoute(page, base, '/admin');
  await page.locator('.new-tile').click();
  const form = profileForm(page);
  await form.waitFor();
  return { form, requests };
}

async function cardTitles(page) {
  return (await page.locator('.db-card .arco-card-meta-title').allInnerTexts()).map((s) => s.trim());
}

async function cardByRemark(page, remark) {
  return page.locator('.db-card', { has: page.locator('.arco-card-meta-description', { hasText: new RegExp(`^${remark}$`) }) });
}

async function cardAction(page, card, item) {
  await card.locator('.more').hover();
  await page.locator('.arco-dropdown-option', { hasText: item }).last().click();
}

const PLACEHOLDERS = {
  host: '请输入主机地址',
  port: '请输入端口',
  dbName: '请输入数据库名称',
  file: '请输入数据库文件路径',
  user: '请输入用户名',
  remark: '请输入备注信息',
  name: '命令行 --profile 所用的名字（可留空，用 ID）',
};

async function fillForm(form, fields) {
  const placeholders = PLACEHOLDERS;
  for (const [key, value] of Object.entries(fields)) {
    if (key === 'pwd') await form.locator('input[type="password"]').fill(value);
    else await form.getByPlaceholder(placeholders[key]).fill(value);
  }
}

test('connections: with no profiles the page shows only the new-profile tile', { needs: [STATIC, LIST, DEL] }, async ({ page, base, api, screenshots }) => {
  await removeAllProfiles(api);
  await openRoute(page, base, '/admin');
  await page.locator('.new-tile').waitFor();
  await page.waitForTimeout(500);
  assertEqual(await page.locator('.db-card').count(), 0, 'cards');
  const tile = await page.locator('.new-tile').evaluate((el) => {
    const s = getComputedStyle(el);
    return [s.width, s.height, s.borderTopStyle, s.borderTopColor, s.color, s.marginLeft];
  });
  assertEqual(tile, ['220px', '240px', 'dashed', 'rgb(192, 204, 218)', 'rgb(78, 89, 105)', '10px'], 'tile look');
  await page.locator('.new-tile').hover();
  await page.locator('.arco-popover', { hasText: '点击这里，新建一个数据库连接' }).waitFor();
});

test('connections: type choice sets default ports and refuses clickhouse', { needs: [STATIC] }, async ({ page, base, screenshots }) => {
  await openRoute(page, base, '/admin');
  await page.locator('.new-tile').click();
  const form = profileForm(page);
  await form.waitFor();
  const port = form.getByPlaceholder('请输入端口');
  const checked = async () => (await form.locator('.arco-radio-checked').innerText()).trim();
  await form.locator('.arco-radio-button', { hasText: 'doris' }).click();
  await until('doris port', async () => (await port.inputValue()) === '9030');
  assertEqual(await checked(), 'doris', 'doris chosen');
  await form.locator('.arco-radio-button', { hasText: 'clickhouse' }).click();
  await expectToast(page, '此版本尚未支持！');
  await until('mysql port after clickhouse', async () => (await port.inputValue()) === '3306');
  assertEqual(await checked(), 'mysql', 'mysql chosen again');
  await port.fill('1234');
  await form.locator('.arco-radio-button', { hasText: 'mysql' }).click();
  await until('mysql port reset by clicking the chosen type', async () => (await port.inputValue()) === '3306');
  assertEqual(await form.locator('input[type="password"]').getAttribute('placeholder'), '请输入密码', 'password placeholder of a new profile');
  const width = await form.evaluate((el) => el.offsetWidth);
  assert(Math.abs(width - 1440 * 0.36) < 2, `dialog is 36% wide: ${width}`);
  await shoot(page, screenshots, 'admin-form');
  await form.locator('.arco-modal-footer button', { hasText: '取消' }).click();
});

test('connections: the form shows the fields of each kind, and cards its icon', { needs: [STATIC, LIST, SAVE, DEL] }, async ({ page, base, api, screenshots }) => {
  const { form, requests } = await openFreshForm(page, base, api);
  const port = form.getByPlaceholder('请输入端口');
  const labels = async () => (await form.locator('.arco-form-item-label').allInnerTexts()).map((s) => s.replace(/\s+/g, ''));
  const choose = (label) => form.locator('.arco-radio-button', { hasText: label }).click();
  const confirm = () => form.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  const serverFields = ['数据库类型', '主机', '端口', '数据库', '用户名', '密码', '备注信息', '名称'];
  for (const kind of ['mysql', 'doris', 'postgresql', 'sqlite', 'clickhouse'])
    assertEqual(await form.locator('.arco-radio-button', { hasText: kind }).locator('img.db-type-icon').count(), 1, `${kind} icon in the choice`);

  // PostgreSQL: its port, and a schema field with its default.
  await choose('postgresql');
  await until('postgres port', async () => (await port.inputValue()) === '5432');
  assertEqual(await labels(), ['数据库类型', '主机', '端口', '数据库', '模式', '用户名', '密码', '备注信息', '名称'], 'postgres fields');
  const schema = form.getByPlaceholder('请输入模式名称（默认 public）');
  assertEqual(await schema.inputValue(), 'public', 'default schema');
  await shoot(page, screenshots, 'admin-form-postgres');

  // SQLite: only the database file; no server, user or password.
  await choose('sqlite');
  await until('sqlite fields', async () => (await labels()).join() === '数据库类型,数据库文件,备注信息,名称');
  assertEqual(await form.locator('input[type="password"]').count(), 0, 'no password field');
  await form.getByPlaceholder('请输入数据库文件路径').fill('/data/app.db');
  await form.getByPlaceholder('请输入备注信息').fill('file-db');
  await shoot(page, screenshots, 'admin-form-sqlite');
  await confirm();
  await until('sqlite card', async () => (await cardTitles(page)).includes('/data/app.db'));
  const [file] = await api.listDB();
  assertEqual([file.dbType, file.dbName, file.host, String(file.port), file.user], ['sqlite', '/data/app.db', '', '', ''], 'stored sqlite profile');

  // Back to a server kind: its fields return and the schema goes again.
  await page.locator('.new-tile').click();
  await form.waitFor();
  await choose('mysql');
  await until('mysql fields', async () => (await labels()).join() === serverFields.join());
  assertEqual(await port.inputValue(), '3306', 'mysql port');

  // A PostgreSQL profile sends its schema; a MySQL one sends none.
  await choose('postgresql');
  await until('schema field', async () => (await labels()).includes('模式'));
  await form.getByPlaceholder('请输入主机地址').fill('127.0.0.1');
  await form.getByPlaceholder('请输入数据库名称').fill('pgdb');
  await schema.fill('sales');
  await form.getByPlaceholder('请输入备注信息').fill('pg-db');
  await confirm();
  await until('postgres card', async () => (await cardTitles(page)).includes('pgdb'));
  const saves = requests.filter((r) => r.path === '/api/tools/saveDB').map((r) => new URLSearchParams(r.body));
  assertEqual(saves.map((b) => [b.get('dbType'), b.get('schemaName'), b.get('port')]), [['sqlite', '', ''], ['postgres', 'sales', '5432']], 'saved kinds');

  const icons = [];
  for (const card of await page.locator('.db-card').all())
    icons.push([(await card.locator('.arco-card-meta-title').innerText()).trim(), await card.locator('img.db-type-icon').getAttribute('alt')]);
  assertEqual(icons.sort(), [['/data/app.db', 'sqlite'], ['pgdb', 'postgres']], 'card icons');
  await shoot(page, screenshots, 'admin-cards-kinds');
});

test(
  'connections: create, test, edit, copy and delete a profile; no password in any address',
  { needs: [STATIC, LIST, SAVE, DEL, 'POST /api/tools/testConn', 'POST /api/tools/copyConn'], fixtures: ['mariadb'] },
  async ({ page, base, api, mariadb, screenshots }) => {
    const { form, requests } = await openFreshForm(page, base, api);
    await fillForm(form, { host: mariadb.host, port: String(mariadb.port), dbName: mariadb.dbName, user: mariadb.user, pwd: mariadb.pwd, remark: 'ui-e2e' });
    await form.locator('button', { hasText: '测试' }).click();
    assertEqual(await expectToast(page, 'Test Success！', 20000), 'success', 'test toast');
    await form.locator('.arco-modal-footer button', { hasText: '确定' }).click();
    await expectToast(page, 'Success!');
    await until('new card', async () => (await cardTitles(page)).includes(mariadb.dbName));
    const [stored] = await api.listDB();
    assertEqual([stored.host, String(stored.port), stored.dbName, stored.user, stored.remark, stored.dbType], [mariadb.host, String(mariadb.port), mariadb.dbName, mariadb.user, 'ui-e2e', 'mysql'], 'stored profile');
    await dismissToasts(page);
    await shoot(page, screenshots, 'admin-cards');

    // Edit, in a dialog titled for it: the password stays empty and the server keeps the stored one.
    await dismissToasts(page);
    const card = await cardByRemark(page, 'ui-e2e');
    await cardAction(page, card, '编辑');
    const edit = editForm(page, stored.id);
    await edit.waitFor();
    assertEqual(await profileForm(page).count(), 0, 'no dialog titled 新建 while editing');
    assertEqual(await edit.locator('input[type="password"]').inputValue(), '', 'password left empty');
    assertEqual(await edit.locator('input[type="password"]').getAttribute('placeholder'), '留空则保持原密码', 'password placeholder');
    assertEqual(await edit.getByPlaceholder('请输入数据库名称').inputValue(), mariadb.dbName, 'loaded database name');
    await edit.getByPlaceholder('请输入备注信息').fill('ui-e2e-edited');
    await edit.locator('button', { hasText: '测试' }).click();
    await expectToast(page, 'Test Success！', 20000);
    await edit.locator('.arco-modal-footer button', { hasText: '确定' }).click();
    await until('edited card', async () => (await page.locator('.db-card .arco-card-meta-description').allInnerTexts()).includes('ui-e2e-edited'));
    const profiles = await api.listDB();
    assertEqual(profiles.length, 1, 'edit replaced the profile');

    // Copy twice: "-copy" is appended each time.
    await cardAction(page, await cardByRemark(page, 'ui-e2e-edited'), '复制');
    await (await cardByRemark(page, 'ui-e2e-edited-copy')).waitFor();
    await cardAction(page, await cardByRemark(page, 'ui-e2e-edited-copy'), '复制');
    await (await cardByRemark(page, 'ui-e2e-edited-copy-copy')).waitFor();
    assertEqual((await api.listDB()).length, 3, 'profiles after two copies');
    // The copy took the stored password of its source.
    const copy = (await api.listDB()).find((p) => p.remark === 'ui-e2e-edited-copy');
    const tested = await api.send('POST', '/api/tools/testConn', { form: { ...copy, pwd: '' } });
    assertEqual(tested.body && tested.body.code, 200, `copied profile connects: ${tested.text}`);

    // Delete asks first: cancel keeps the profile, confirm deletes it.
    await dismissToasts(page);
    const doomed = await cardByRemark(page, 'ui-e2e-edited-copy-copy');
    await cardAction(page, doomed, '删除');
    let ask = page.locator('.arco-modal', { hasText: '是否确认删除连接' });
    assertEqual((await ask.locator('.arco-modal-title').innerText()).trim(), '提示', 'confirmation title');
    await ask.locator('button', { hasText: '取消' }).click();
    assertEqual(await expectToast(page, '删除操作已取消'), 'info', 'cancel toast');
    assertEqual((await api.listDB()).length, 3, 'nothing deleted on cancel');
    assertEqual(requests.filter((r) => r.path === '/api/tools/delConn').length, 0, 'no delete call on cancel');
    await dismissToasts(page);
    await cardAction(page, doomed, '删除');
    ask = page.locator('.arco-modal', { hasText: '是否确认删除连接' });
    await ask.locator('button', { hasText: '确定' }).click();
    await expectToast(page, 'Success!');
    await until('card removed', async () => (await page.locator('.db-card').count()) === 2);
    assertEqual((await api.listDB()).length, 2, 'profiles after delete');

    for (const r of requests) {
      assert(!r.url.includes('pwd'), `no password key in an address: ${r.url}`);
      if (mariadb.pwd) assert(!r.url.includes(encodeURIComponent(mariadb.pwd)), `no password in an address: ${r.url}`);
    }
    const save = requests.find((r) => r.path === '/api/tools/saveDB');
    assert(save && /(^|&)pwd=/.test(save.body), 'save sends the password in its form body');
  },
);

test('connections: edit, cancel, then the new tile opens the same values with an empty id', { needs: [STATIC, LIST, SAVE, DEL] }, async ({ page, base, api }) => {
  await removeAllProfiles(api);
  await api.saveDB({ dbType: 'mysql', host: '127.0.0.1', port: '3306', dbName: 'first_db', user: 'u', pwd: 'p', remark: 'first' });
  await openRoute(page, base, '/admin');
  const card = await cardByRemark(page, 'first');
  await card.waitFor();
  await cardAction(page, card, '编辑');
  const edit = editForm(page, (await api.listDB())[0].id);
  await edit.waitFor();
  await edit.locator('.arco-modal-footer button', { hasText: '取消' }).click();
  await edit.waitFor({ state: 'hidden' });
  const form = profileForm(page);
  await page.locator('.new-tile').click();
  await form.waitFor();
  assertEqual(await form.getByPlaceholder('请输入数据库名称').inputValue(), 'first_db', 'values kept');
  await form.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  await until('second card', async () => (await page.locator('.db-card').count()) === 2);
  const list = await api.listDB();
  assertEqual(list.map((p) => p.dbName), ['first_db', 'first_db'], 'a new profile was stored');
});

test('connections: an export the server refuses leads to the profile workspace', { needs: [STATIC, LIST, SAVE, DEL, 'POST /api/tools/genDoc'] }, async ({ page, base, api }) => {
  await removeAllProfiles(api);
  // A database name that is no plain file-name part makes every export fail.
  const saved = await api.saveDB({ dbType: 'mysql', host: '127.0.0.1', port: '1', dbName: 'bad/name', user: 'u', pwd: 'p', remark: 'bad' });
  const requests = recordRequests(page);
  await openRoute(page, base, '/admin');
  const card = await cardByRemark(page, 'bad');
  await card.locator('.export-html').click();
  await page.waitForURL(new RegExp(`#/gen/gen\\?dbId=${saved.id}$`), { timeout: 20000 });
  const call = requests.find((r) => r.path === '/api/tools/genDoc');
  assertEqual(call.query, { id: String(saved.id), typeCode: 'html' }, 'export parameters');
  assertEqual(call.body, '', 'export has no body');
});

// What a stored profile leaves in the form must not leak into the next new one.
const NEW_AFTER_SAVE = [
  { kind: 'mysql', fields: { host: '10.0.0.9', port: '3307', dbName: 'shop', user: 'shopper', pwd: 'secret', remark: 'server-db', name: 'shop' } },
  { kind: 'sqlite', fields: { file: '/data/shop.db', remark: 'file-db', name: 'shopfile' } },
];

test('connections: after a save the new-profile tile opens an empty form', { needs: [STATIC, LIST, SAVE, DEL] }, async ({ page, base, api }) => {
  const { form } = await openFreshForm(page, base, api);
  for (const [i, { kind, fields }] of NEW_AFTER_SAVE.entries()) {
    if (i > 0) {
      await page.locator('.new-tile').click();
      await form.waitFor();
    }
    await form.locator('.arco-radio-button', { hasText: kind }).click();
    if (fields.file) await until(`${kind} file field`, async () => (await form.getByPlaceholder(PLACEHOLDERS.file).count()) === 1);
    for (const [key, value] of Object.entries(fields)) {
      if (key === 'pwd') await form.locator('input[type="password"]').fill(value);
      else await form.getByPlaceholder(PLACEHOLDERS[key]).fill(value);
    }
    await form.locator('.arco-modal-footer button', { hasText: '确定' }).click();
    await until(`${kind} card`, async () => (await api.listDB()).length === i + 1);
    await form.waitFor({ state: 'hidden' });

    await page.locator('.new-tile').click();
    await form.waitFor();
    assertEqual((await form.locator('.arco-radio-checked').innerText()).trim(), 'mysql', `${kind}: kind back to mysql`);
    const shown = {};
    for (const key of ['host', 'port', 'dbName', 'user', 'remark', 'name']) shown[key] = await form.getByPlaceholder(PLACEHOLDERS[key]).inputValue();
    shown.pwd = await form.locator('input[type="password"]').inputValue();
    assertEqual(shown, { host: '', port: '3306', dbName: '', user: '', remark: '', name: '', pwd: '' }, `${kind}: fields of the next new profile`);
    await form.locator('.arco-modal-footer button', { hasText: '取消' }).click();
    await form.waitFor({ state: 'hidden' });
  }
});

test(
  'connections: the name given in the form is the one the command line finds; edits and copies keep names apart',
  { needs: [STATIC, LIST, SAVE, DEL, 'POST /api/tools/copyConn'], fixtures: ['mariadb'] },
  async ({ page, base, api, mariadb, binary, workDir }) => {
    const { form } = await openFreshForm(page, base, api);
    await fillForm(form, { host: mariadb.host, port: String(mariadb.port), dbName: mariadb.dbName, user: mariadb.user, pwd: mariadb.pwd, remark: 'named', name: 'ui-shop' });
    await form.locator('.arco-modal-footer button', { hasText: '确定' }).click();
    await until('stored profile', async () => (await api.listDB()).length === 1);
    const [stored] = await api.listDB();
    assertEqual(stored.title, 'ui-shop', 'stored name');
    const card = await cardByRemark(page, 'named');
    await until('card names the profile', async () => (await card.locator('.profile-key').innerText()).trim() === `ID ${stored.id} · ui-shop`);

    // An edit shows the name and stores it again with the other fields.
    await cardAction(page, card, '编辑');
    const edit = editForm(page, stored.id);
    await edit.waitFor();
    assertEqual(await edit.getByPlaceholder(PLACEHOLDERS.name).inputValue(), 'ui-shop', 'name in the edit form');
    await edit.getByPlaceholder(PLACEHOLDERS.remark).fill('named-edited');
    await edit.locator('.arco-modal-footer button', { hasText: '确定' }).click();
    await until('edit stored', async () => (await api.listDB())[0].remark === 'named-edited');
    assertEqual((await api.listDB())[0].title, 'ui-shop', 'name kept by the edit');

    // A copy takes a name of its own, so the name still finds one profile.
    await cardAction(page, await cardByRemark(page, 'named-edited'), '复制');
    await until('copy stored', async () => (await api.listDB()).length === 2);
    assertEqual((await api.listDB()).map((p) => p.title), ['ui-shop', 'ui-shop-copy'], 'names after the copy');

    const out = fs.mkdtempSync(path.join(workDir, 'doc-'));
    const run = spawnSync(binary, ['doc', '--profile', 'ui-shop', '--format', 'md', '--out', out, '--quiet'], { cwd: workDir, encoding: 'utf8', timeout: 120000 });
    assertEqual(run.status, 0, `vintrel doc --profile ui-shop: ${run.stdout}${run.stderr}`);
    assert(fs.readdirSync(out).some((f) => f.endsWith('.md') && f.includes(mariadb.dbName)), `a document written: ${fs.readdirSync(out)}`);
  },
);

test('connections: a test that gets no answer spins on 测试, can be cancelled and gives up on its own', { needs: [STATIC, 'POST /api/tools/testConn'] }, async ({ page, base }) => {
  // Every test call is held back on its way to the server, as a server that
  // stalls after the login holds it for its minute-long read limit.
  const held = [];
  await page.route('**/api/tools/testConn', (route) => held.push(route));
  const failed = [];
  page.on('requestfailed', (req) => {
    if (req.url().includes('/api/tools/testConn')) failed.push(req.failure()?.errorText ?? '');
  });
  await openRoute(page, base, '/admin');
  await page.locator('.new-tile').click();
  const form = profileForm(page);
  await form.waitFor();
  await fillForm(form, { host: '127.0.0.1', port: '3306', dbName: 'stalled', user: 'u', pwd: 'p' });
  const testButton = form.locator('.test-button');
  const confirm = form.locator('.arco-modal-footer button', { hasText: '确定' });
  const loading = async (button) => /arco-btn-loading/.test((await button.getAttribute('class')) ?? '');

  await testButton.click();
  await until('spinner on 测试', () => loading(testButton));
  assert(!(await loading(confirm)), 'no spinner on 确定 while the test runs');
  await form.locator('.cancel-test').click();
  assertEqual(await expectToast(page, '连接测试已取消'), 'info', 'cancel toast');
  await until('test call aborted', async () => failed.length === 1);
  assert(!(await loading(testButton)), 'spinner gone after the cancel');
  assertEqual(await form.locator('.cancel-test').count(), 0, 'cancel button gone');
  assertEqual(await page.locator('.arco-message-error').count(), 0, 'no error toast for a cancelled test');

  await dismissToasts(page);
  await testButton.click();
  assertEqual(await expectToast(page, '连接测试超时', 40000), 'error', 'time-out toast');
  assert(!(await loading(testButton)), 'spinner gone after the time-out');
  assertEqual(held.length, 2, 'test calls sent');
  await form.locator('.arco-modal-footer button', { hasText: '取消' }).click();
  await page.unroute('**/api/tools/testConn');
});

test(
  'connections: a card export links the document it wrote under /app_gen/',
  { needs: [STATIC, LIST, SAVE, DEL, 'POST /api/tools/genDoc', 'POST /api/tools/importTable'], fixtures: ['mariadb'] },
  async ({ page, base, api, mariadb }) => {
    await removeAllProfiles(api);
    const saved = await api.saveDB({ dbType: 'mysql', host: mariadb.host, port: String(mariadb.port), dbName: mariadb.dbName, user: mariadb.user, pwd: mariadb.pwd, remark: 'exported' });
    await api.importTable(saved.id, 'actor');
    await openRoute(page, base, '/admin');
    const card = await cardByRemark(page, 'exported');
    await card.locator('.export-html').click();
    assertEqual(await expectToast(page, /^success！$/, 30000), 'info', 'export toast');
    const link = card.locator('.export-link a');
    await link.waitFor();
    const name = (await link.innerText()).trim();
    assert(name.endsWith('.html') && name.includes(mariadb.dbName), `linked document name: ${name}`);
    const res = await fetch(base + (await link.getAttribute('href')));
    assertEqual(res.status, 200, 'linked document served');
    assert((await res.text()).includes('actor'), 'linked document holds the exported table');
  },
);
