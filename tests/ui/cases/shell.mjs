// The frame, routes, theme, error pages, time formatter and request client.
import { test, assert, assertEqual } from '../lib/harness.mjs';
import { expectToast, openRoute, shoot, until } from '../lib/browser.mjs';

const STATIC = 'GET /static/';

async function crumbs(page) {
  return (await page.locator('.arco-breadcrumb-item').allInnerTexts()).map((s) => s.trim());
}

test('shell: the start page leads to the frame with the connection page at #/admin', { needs: [STATIC] }, async ({ page, base, screenshots }) => {
  await page.goto(base + '/');
  await page.waitForURL(/\/static\/#\/admin$/);
  await page.locator('.layout-sider').waitFor();
  const sider = await page.locator('.layout-sider').boundingBox();
  assertEqual(Math.round(sider.width), 160, 'side bar width');
  const header = await page.locator('.navbar').boundingBox();
  assertEqual(Math.round(header.height), 50, 'header height');
  assertEqual((await page.locator('.product').innerText()).trim(), 'Vintrel', 'product name');
  const items = (await page.locator('.arco-menu-item').allInnerTexts()).map((s) => s.trim());
  assertEqual(items, ['首页', '送一杯咖啡', '数据库连接管理'], 'menu entries');
  assertEqual(await crumbs(page), ['', '数据库连接管理'], 'breadcrumb');
  const logoHref = await page.locator('.logo-row a').getAttribute('href');
  assert(/app=vintrel&version=/.test(logoHref), `logo link carries app and version: ${logoHref}`);
  const content = await page.locator('.layout-content').evaluate((el) => getComputedStyle(el).backgroundColor);
  assertEqual(content, 'rgb(242, 243, 245)', 'content area colour');
  await page.locator('.new-tile').waitFor();
  await shoot(page, screenshots, 'admin');
});

test('shell: the footer shows the server version', { needs: [STATIC, 'POST /api/settings/version'] }, async ({ page, base, api }) => {
  const version = (await api.ok('/api/settings/version')).data.version;
  await openRoute(page, base, '/admin');
  await until('footer version', async () => (await page.locator('.layout-footer').innerText()).trim() === `版本号：${version}`);
  const href = await page.locator('.layout-footer a').getAttribute('href');
  assert(href.endsWith(`app=vintrel&version=${version}`), `footer link: ${href}`);
});

test('shell: the fold switch narrows the side bar to 50 px', { needs: [STATIC] }, async ({ page, base }) => {
  await openRoute(page, base, '/admin');
  await page.locator('.fold').click();
  await until('folded side bar', async () => Math.round((await page.locator('.layout-sider').boundingBox()).width) === 50);
  assertEqual(await page.locator('.product').count(), 0, 'product name hidden while folded');
  const left = await page.locator('.layout-content').evaluate((el) => getComputedStyle(el).marginLeft);
  assertEqual(left, '50px', 'content shifted by the folded width');
  await page.locator('.fold').click();
  await until('unfolded side bar', async () => Math.round((await page.locator('.layout-sider').boundingBox()).width) === 160);
});

test('shell: /welcome shows the connection page titled 首页 and menu clicks navigate', { needs: [STATIC] }, async ({ page, base }) => {
  await openRoute(page, base, '/welcome');
  await page.locator('.new-tile').waitFor();
  assertEqual(await crumbs(page), ['', '首页'], 'breadcrumb');
  await page.locator('.arco-menu-item', { hasText: '送一杯咖啡' }).click();
  await page.waitForURL(/#\/profile$/);
  assertEqual(await crumbs(page), ['', '送一杯咖啡'], 'breadcrumb after menu click');
  // The frame's crumb has no title of its own, so its link is empty but present.
  const href = await page.locator('.arco-breadcrumb-item a').first().getAttribute('href');
  assert(href.endsWith('#/welcome'), `first crumb links to /welcome: ${href}`);
});

test('shell: /gen/editTable shows the frame titled 内容编辑 with the edit dialog closed', { needs: [STATIC] }, async ({ page, base }) => {
  await openRoute(page, base, '/gen/editTable');
  await page.locator('.layout').waitFor();
  await until('breadcrumb', async () => JSON.stringify(await crumbs(page)) === JSON.stringify(['', '内容编辑']));
  await page.waitForTimeout(300);
  assertEqual(await page.locator('.arco-modal:visible').count(), 0, 'open dialogs');
  assertEqual((await page.locator('.layout-content').innerText()).trim(), '', 'content area text');
});

test('shell: an address outside the route table shows the not-found page in the frame', { needs: [STATIC] }, async ({ page, base }) => {
  for (const route of ['/no/such/page', '/gen', '/admin/x']) {
    await openRoute(page, base, route);
    await page.locator('.layout .arco-result-subtitle', { hasText: '抱歉，页面走丢了~' }).waitFor();
    assertEqual(await crumbs(page), ['', '找不到页面'], `${route} breadcrumb`);
  }
  await page.locator('.arco-result button', { hasText: '返回' }).click();
  await page.waitForURL(/#\/admin$/);
  await page.locator('.new-tile').waitFor();
});

test('shell: the dark theme is remembered and survives a reload', { needs: [STATIC] }, async ({ page, base }) => {
  await openRoute(page, base, '/admin');
  await page.locator('.theme-switch').waitFor();
  assertEqual(await page.locator('body').getAttribute('arco-theme'), null, 'light at first');
  assertEqual(await page.locator('.theme-switch .arco-icon-sun-fill').count(), 1, 'sun icon while light');
  await page.locator('.theme-switch').click();
  assertEqual(await page.locator('body').getAttribute('arco-theme'), 'dark', 'dark after click');
  assertEqual(await page.evaluate(() => localStorage.getItem('theme')), 'dark', 'stored theme');
  await page.reload();
  await page.locator('.theme-switch .arco-icon-moon-fill').waitFor();
  assertEqual(await page.locator('body').getAttribute('arco-theme'), 'dark', 'dark after reload');
  const header = await page.locator('.navbar').evaluate((el) => getComputedStyle(el).backgroundColor);
  assertEqual(header, 'rgb(23, 23, 26)', 'dark header colour');
  await page.locator('.theme-switch').click();
  assertEqual(await page.locator('body').getAttribute('arco-theme'), null, 'light after second click');
  assertEqual(await page.evaluate(() => localStorage.getItem('theme')), '', 'stored empty text');
});

test('shell: error pages show their status, subtitle and 返回', { needs: [STATIC] }, async ({ page, base, screenshots }) => {
  const cases = [
    ['/403', '对不起，您没有访问该资源的权限'],
    ['/404', '抱歉，页面走丢了~'],
    ['/500', '抱歉，服务器出了点问题～'],
  ];
  for (const [route, subtitle] of cases) {
    await openRoute(page, base, route);
    await page.locator('.arco-result-subtitle', { hasText: subtitle }).waitFor();
    assertEqual(await crumbs(page), ['', '找不到页面'], `${route} breadcrumb`);
    assertEqual(await page.locator('.arco-result button', { hasText: '返回' }).count(), 1, `${route} button`);
  }
  await shoot(page, screenshots, 'error-500');
});

test('shell: parseTime formats times as the pages show them', { needs: [STATIC] }, async ({ page, base }) => {
  await openRoute(page, base, '/admin');
  await page.locator('.layout').waitFor();
  const results = await page.evaluate(() => {
    const parseTime = document.querySelector('#app').__vue_app__.config.globalProperties.parseTime;
    return [
      parseTime('0001-01-01T00:00:00Z'),
      parseTime('2001-01-01 10:00:00'),
      parseTime(''),
      parseTime(),
      parseTime(1700000000),
      parseTime('1700000000'),
      parseTime(1700000000123),
      parseTime('2024-03-09T08:05:03Z', '{y}/{m}/{d} {a}'),
      parseTime(new Date(Date.UTC(2024, 0, 7, 0, 0, 0)), '{h}:{i}:{s} {a}'),
    ];
  });
  assertEqual(
    results,
    ['-', '-', null, null, '2023-11-14 22:13:20', '2023-11-14 22:13:20', '2023-11-14 22:13:20', '2024/03/09 六', '00:00:00 日'],
    'parseTime results',
  );
});

test('request client: an answer with code other than 200 shows its msg and changes nothing', { needs: [STATIC, 'POST /api/tools/saveDB', 'POST /api/tools/listDB'] }, async ({ page, base, api }) => {
  const before = await api.listDB();
  await openRoute(page, base, '/admin');
  await page.locator('.new-tile').click();
  const form = page.locator('.arco-modal', { hasText: '数据库类型' });
  await form.waitFor();
  await form.getByPlaceholder('请输入数据库名称').fill('');
  await form.locator('.arco-modal-footer button', { hasText: '确定' }).click();
  assertEqual(await expectToast(page, 'dbName 不能为空！'), 'error', 'toast kind');
  assertEqual((await api.listDB()).length, before.length, 'profiles unchanged');
});
