// Headless Chromium (Debian's) driven through playwright-core, and the page
// helpers the cases share.
import fs from 'node:fs';
import path from 'node:path';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export async function launch(chromium) {
  return chromium.launch({ executablePath: process.env.VINTREL_CHROMIUM || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

/** Records every API request a page sends: { method, url, path, query, body }. */
export function recordRequests(page) {
  const seen = [];
  page.on('request', (req) => {
    const url = new URL(req.url());
    if (!url.pathname.startsWith('/api/')) return;
    seen.push({ method: req.method(), url: req.url(), path: url.pathname, query: Object.fromEntries(url.searchParams), body: req.postData() ?? '' });
  });
  return seen;
}

/** Waits for a toast message with `text`; returns its kind (success, error, info, warning). */
export async function expectToast(page, text, timeout = 10000) {
  const toast = page.locator('.arco-message', { hasText: text }).first();
  await toast.waitFor({ state: 'visible', timeout });
  const cls = (await toast.getAttribute('class')) ?? '';
  const kind = /arco-message-(success|error|info|warning|normal|loading)/.exec(cls);
  return kind ? kind[1] : '';
}

/** Closes every toast on screen, so that the next expectToast sees only new ones. */
export async function dismissToasts(page) {
  await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$message.clear());
  await page.locator('.arco-message').first().waitFor({ state: 'detached', timeout: 5000 }).catch(() => {});
}

/** Opens a route of the application. */
export async function openRoute(page, base, route) {
  await page.goto(`${base}/static/#${route}`);
}

/** Saves the page as <name>-light.png and <name>-dark.png. */
export async function shoot(page, dir, name) {
  fs.mkdirSync(dir, { recursive: true });
  const wasDark = await page.evaluate(() => document.body.getAttribute('arco-theme') === 'dark');
  for (const dark of [false, true]) {
    await page.evaluate((on) => {
      if (on) document.body.setAttribute('arco-theme', 'dark');
      else document.body.removeAttribute('arco-theme');
    }, dark);
    await page.waitForTimeout(150);
    await page.screenshot({ path: path.join(dir, `${name}-${dark ? 'dark' : 'light'}.png`) });
  }
  await page.evaluate((on) => {
    if (on) document.body.setAttribute('arco-theme', 'dark');
    else document.body.removeAttribute('arco-theme');
  }, wasDark);
}

/** The open dialog whose title is `title`. */
export function dialog(page, title) {
  return page.locator('.arco-modal', { has: page.locator('.arco-modal-title', { hasText: title }) }).last();
}

export async function until(what, check, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}
