// The feedback, thanks and donation page.
import { test, assertEqual, assert } from '../lib/harness.mjs';
import { expectToast, openRoute, recordRequests, shoot, until } from '../lib/browser.mjs';
import { STUB_THANKS } from '../lib/peers.mjs';

const STATIC = 'GET /static/';

test('feedback: an empty suggestion is refused by the rule and nothing is sent', { needs: [STATIC] }, async ({ page, base, screenshots }) => {
  const requests = recordRequests(page);
  await openRoute(page, base, '/profile');
  await page.locator('.suggest').waitFor();
  await page.locator('img.pay').evaluate((img) => img.decode());
  assertEqual(await page.locator('img.pay').getAttribute('alt'), 'avatar', 'donation picture text');
  await page.locator('.donate-title', { hasText: '辛苦了，送作者一杯咖啡吧！' }).waitFor();
  await page.locator('.submit').click();
  assertEqual(await expectToast(page, '表单校验失败'), 'error', 'toast');
  await page.locator('.arco-form-item-message', { hasText: '请输入意见与建议！' }).waitFor();
  await page.waitForTimeout(300);
  assertEqual(requests.filter((r) => r.path === '/api/apps/suggest').length, 0, 'feedback calls');
  await shoot(page, screenshots, 'profile');
});

test('feedback: a suggestion is sent with app and content only, then the form is emptied', { needs: [STATIC, 'POST /api/apps/suggest', 'POST /api/apps/listThanks'], fixtures: ['vendor'] }, async ({ page, base, vendor }) => {
  const requests = recordRequests(page);
  await openRoute(page, base, '/profile');
  await until('thanks list call', async () => requests.some((r) => r.path === '/api/apps/listThanks'));
  assertEqual(requests.find((r) => r.path === '/api/apps/listThanks').query, { app: 'vintrel' }, 'thanks query');
  await page.getByPlaceholder('请输入您的建议').fill('更好用一些');
  // The runner's probe of the endpoint reached the stub as well; only later requests count.
  const earlier = vendor.requests().length;
  await page.locator('.submit').click();
  assertEqual(await expectToast(page, '提交成功！感谢！'), 'info', 'sent toast');
  const sent = requests.find((r) => r.path === '/api/apps/suggest');
  assertEqual(sent.query, { app: 'vintrel', content: '更好用一些' }, 'feedback parameters');
  const forwarded = vendor.requests().slice(earlier).filter((r) => r.path === '/api/apps/suggest');
  assertEqual(forwarded.length, 1, 'suggestions that reached the vendor service');
  assertEqual(Object.fromEntries(new URLSearchParams(forwarded[0].query)), { app: 'vintrel', content: '更好用一些' }, 'forwarded query');
  assertEqual(await page.getByPlaceholder('请输入您的建议').inputValue(), '', 'content emptied');
  await page.locator('.submit').click();
  await expectToast(page, '表单校验失败');
  assert(requests.filter((r) => r.path === '/api/apps/suggest').length === 1, 'second send refused');
});

test('feedback: the thanks list shows one entry per thanks entry, in order', { needs: [STATIC, 'POST /api/apps/listThanks'], fixtures: ['vendor'] }, async ({ page, base, screenshots }) => {
  await openRoute(page, base, '/profile');
  await page.locator('.thanks').waitFor();
  await until('thanks entries', async () => (await page.locator('.thanks .arco-comment').count()) === STUB_THANKS.length);
  const authors = (await page.locator('.thanks .arco-comment-author').allInnerTexts()).map((t) => t.trim());
  const contents = (await page.locator('.thanks .arco-comment-content').allInnerTexts()).map((t) => t.trim());
  assertEqual(authors, STUB_THANKS.map((e) => e.nickName), 'authors');
  assertEqual(contents, STUB_THANKS.map((e) => e.content), 'texts');
  await shoot(page, screenshots, 'profile-thanks');
});
