// The table edit dialog: attributes stored as typed, validation, the column grid.
import { test, assert, assertEqual } from '../lib/harness.mjs';
import { dialog, expectToast, recordRequests, shoot, until } from '../lib/browser.mjs';
import { freshProfile, importTables, openWorkspace, workspaceRow } from '../lib/workspace.mjs';

const NEEDS = [
  'GET /static/',
  'POST /api/tools/saveDB',
  'POST /api/tools/listSysTable',
  'POST /api/tools/importTable',
  'POST /api/tools/getSysTableInfo',
  'POST /api/tools/updateTbCol',
];
const DB = { fixtures: ['mariadb'] };

async function openEditor(page, name) {
  await workspaceRow(page, name).locator('.row-edit').click();
  const dlg = dialog(page, '编辑');
  await dlg.waitFor();
  return dlg;
}

function fieldItem(dlg, placeholder) {
  return dlg.locator('.arco-form-item', { has: dlg.page().getByPlaceholder(placeholder, { exact: true }) });
}

/** Types `value` into the field and leaves it; returns the field's validation message ('' when none). */
async function commit(page, dlg, placeholder, value, expected = '') {
  const input = dlg.getByPlaceholder(placeholder, { exact: true });
  await input.fill(value);
  await input.press('Tab');
  const message = fieldItem(dlg, placeholder).locator('.arco-form-item-message');
  const read = async () => ((await message.count()) ? ((await message.textContent()) ?? '').trim() : '');
  // Validation runs on leaving the field and shows its message a moment later.
  if (expected === '') await page.waitForTimeout(300);
  const deadline = Date.now() + 1500;
  let text = await read();
  while (Date.now() < deadline && text !== expected) {
    await page.waitForTimeout(50);
    text = await read();
  }
  return text;
}

test('edit dialog: fields are stored as typed and validated by their rules', { needs: [...NEEDS, 'POST /api/tools/updateSysTable'], ...DB }, async ({ page, base, api, mariadb, screenshots }) => {
  const profile = await freshProfile(api, mariadb);
  const rows = await importTables(api, profile.id, 'film_actor');
  await openWorkspace(page, base, profile.id);
  const dlg = await openEditor(page, 'film_actor');
  await until('loaded model name', async () => (await dlg.getByPlaceholder('请输入', { exact: true }).inputValue()) === 'FilmActor');
  await dlg.locator('.arco-alert', { hasText: '建议使用默认配置，不需要修改任何内容' }).waitFor();
  await shoot(page, screenshots, 'edit-dialog');

  const cases = [
    ['请输入', 'SysDemo', ''],
    ['请输入', 'sysDemo', '必须以大写字母开头,例如 SysDemo 格式'],
    ['请输入', 'Sys_Demo', ''],
    ['请输入', '', '请输入模型名称'],
    ['输入模块名称', 'sys-demo', ''],
    ['输入模块名称', 'sys-', '只允许小写字母,例如 sys-demo 格式'],
    ['输入模块名称', 'Sys', '只允许小写字母,例如 sys-demo 格式'],
    ['输入功能名', 'demoList', ''],
    ['输入功能名', 'd', '校验规则:  只允许输入字母 a-z 或大写 A-Z ，并且小写字母开头'],
    ['输入功能名', 'Demo', '校验规则:  只允许输入字母 a-z 或大写 A-Z ，并且小写字母开头'],
    ['请输入菜单名称', '影片', ''],
    ['请输入菜单名称', '', '请输入菜单名称'],
  ];
  for (const [placeholder, value, want] of cases) {
    assertEqual(await commit(page, dlg, placeholder, value, want), want, `${placeholder} = "${value}"`);
  }
  // The interface path follows the fields as they are typed.
  assertEqual((await dlg.locator('.api-path').innerText()).trim(), 'api/Sys/Demo', 'interface path');

  // Every typed value was stored already, valid or not.
  const stored = async () => (await api.tableInfo(rows.film_actor.id)).info;
  await until('typed values stored', async () => {
    const info = await stored();
    return info.className === '' && info.moduleName === 'Sys' && info.funcName === 'Demo' && info.tableComment === '';
  });

  // Confirm with failing rules: the dialog closes, the message is shown, nothing more is sent.
  const requests = recordRequests(page);
  await dlg.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, '表单校验失败'), 'error', 'validation toast');
  await dlg.waitFor({ state: 'hidden' });
  await page.waitForTimeout(300);
  assertEqual(requests.filter((r) => r.path === '/api/tools/updateSysTable').length, 0, 'whole-table store after a failed validation');

  // Reopened, the failing fields still show their messages; fixed, confirm stores the table.
  await workspaceRow(page, 'film_actor').locator('.row-edit').click();
  await dlg.waitFor();
  assertEqual(((await fieldItem(dlg, '输入功能名').locator('.arco-form-item-message').textContent()) ?? '').trim(), '校验规则:  只允许输入字母 a-z 或大写 A-Z ，并且小写字母开头', 'message kept');
  await commit(page, dlg, '请输入', 'FilmActor');
  await commit(page, dlg, '输入模块名称', 'film');
  await commit(page, dlg, '输入功能名', 'filmActor');
  await commit(page, dlg, '请输入菜单名称', '影片演员');
  await dlg.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, '信息修改成功'), 'success', 'stored toast');
  const info = await stored();
  assertEqual([info.className, info.moduleName, info.funcName, info.tableComment], ['FilmActor', 'film', 'filmActor', '影片演员'], 'stored table');
  const whole = requests.find((r) => r.path === '/api/tools/updateSysTable');
  const body = JSON.parse(whole.body);
  assert(Array.isArray(body.columns) && body.columns.length === 3, 'whole-table store carries the columns');
  assert(body.params && 'treeCode' in body.params, 'whole-table store carries params');
});

test('edit dialog: the column grid stores switches, choices and comments at once', { needs: [...NEEDS, 'POST /api/tools/updateTbColCol'], ...DB }, async ({ page, base, api, mariadb, screenshots }) => {
  const profile = await freshProfile(api, mariadb);
  const rows = await importTables(api, profile.id, 'category');
  await openWorkspace(page, base, profile.id);
  const dlg = await openEditor(page, 'category');
  await dlg.locator('.arco-tabs-tab', { hasText: '字段信息' }).click();
  const grid = dlg.locator('.column-grid');
  await grid.locator('.arco-table-tr').nth(1).waitFor();
  const columnsBefore = (await api.tableInfo(rows.category.id)).list;
  const target = columnsBefore.find((c) => c.isQuery !== '1') ?? columnsBefore[0];
  const row = grid.locator('.arco-table-tr', { hasText: target.columnName });

  const querySwitch = row.locator('.switch-isQuery');
  if (target.isQuery === '1') await querySwitch.click();
  await querySwitch.click();
  await until('is_query stored', async () => (await api.tableInfo(rows.category.id)).list.find((c) => c.id === target.id).isQuery === '1');

  await row.locator('.arco-select').first().click();
  await page.locator('.arco-select-dropdown:visible .arco-select-option', { hasText: /^LIKE$/ }).click();
  await until('query_type stored', async () => (await api.tableInfo(rows.category.id)).list.find((c) => c.id === target.id).queryType === 'LIKE');

  const comment = row.locator('input').first();
  await comment.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('xyz', { delay: 0 });
  await until('column comment stored', async () => (await api.tableInfo(rows.category.id)).list.find((c) => c.id === target.id).columnComment === 'xyz');
  await shoot(page, screenshots, 'edit-dialog-columns');
});

test('edit dialog: reopening for the same table loads nothing; another table is loaded', { needs: NEEDS, ...DB }, async ({ page, base, api, mariadb }) => {
  const profile = await freshProfile(api, mariadb);
  await importTables(api, profile.id, 'actor,city');
  const requests = recordRequests(page);
  await openWorkspace(page, base, profile.id);
  const loads = () => requests.filter((r) => r.path === '/api/tools/getSysTableInfo').length;
  let dlg = await openEditor(page, 'actor');
  await until('first load', async () => loads() === 1);
  await dlg.locator('.arco-modal-footer button', { hasText: '取消' }).click();
  await dlg.waitFor({ state: 'hidden' });
  dlg = await openEditor(page, 'actor');
  await page.waitForTimeout(500);
  assertEqual(loads(), 1, 'loads after reopening the same table');
  await dlg.locator('.arco-modal-footer button', { hasText: '取消' }).click();
  await dlg.waitFor({ state: 'hidden' });
  dlg = await openEditor(page, 'city');
  await until('second load', async () => loads() === 2);
  await until('city loaded', async () => (await dlg.getByPlaceholder('请输入', { exact: true }).inputValue()) === 'City');
});
