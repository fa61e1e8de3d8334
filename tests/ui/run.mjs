#!/usr/bin/env node
// Browser tests of the web UI against the real program.
//
//   node tests/ui/run.mjs <path of the vintrel binary> [name filter]
//
// Starts a throw-away MariaDB server with the sample schema and the vendor
// stub (tests/support), then the program in a temporary working directory on
// a free port, drives its pages in headless Chromium, and prints
// "N passed, N failed, N skipped". Tests whose endpoint the program does not
// serve yet, or whose outside peer is not available, are skipped by name; set
// VINTREL_UI_STRICT=1 to count those as failures. VINTREL_MARIADB_* (see
// lib/fixtures.mjs) name an existing server instead. Screenshots of every
// page, light and dark, go to tests/ui/screenshots/.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { runAll } from './lib/harness.mjs';
import { startProgram } from './lib/server.mjs';
import { createApi } from './lib/api.mjs';
import { launch } from './lib/browser.mjs';
import { startMariadb, startVendorStub } from './lib/peers.mjs';
import './cases/shell.mjs';
import './cases/sys-db.mjs';
import './cases/workspace.mjs';
import './cases/edit-table.mjs';
import './cases/profile.mjs';
import './cases/code-diff.mjs';
import './cases/sync.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
// playwright-core lives in the web app's dependencies.
const requireFromWeb = createRequire(path.join(repoRoot, 'web', 'package.json'));
const { chromium } = requireFromWeb('playwright-core');

// A stray failure inside a page callback must not end the run without its
// summary; it is counted as a failure of the run.
let unhandled = 0;
process.on('unhandledRejection', (err) => {
  unhandled++;
  console.log('FAIL unhandled rejection:', err && err.stack ? err.stack : err);
});

async function main() {
  const [binary, filter = ''] = process.argv.slice(2);
  if (!binary || !fs.existsSync(binary)) {
    console.error('usage: node run.mjs <path of the vintrel binary> [name filter]');
    process.exit(2);
  }
  const mariadb = await startMariadb(repoRoot);
  if (!mariadb.conn) console.log(`note: no MariaDB for the tests: ${mariadb.reason}`);
  const vendor = await startVendorStub(repoRoot);
  if (!vendor) console.log('note: the vendor stub could not be started');
  const program = await startProgram(path.resolve(binary), path.join(repoRoot, 'resources'), vendor?.url);
  const browser = await launch(chromium);
  const api = createApi(program.base);
  const screenshots = process.env.VINTREL_UI_SCREENSHOTS || path.join(here, 'screenshots');
  const served = new Map();
  if (fs.existsSync(screenshots)) {
    for (const f of fs.readdirSync(screenshots)) if (f.startsWith('FAILED-')) fs.rmSync(path.join(screenshots, f));
  }

  // An endpoint counts as served unless the program answers 404 for it. The
  // probe sends no parameters, which every probed endpoint refuses or reads
  // harmlessly; the one that clears the store is probed only by its own test.
  async function isServed(need) {
    if (!served.has(need)) {
      const [method, route] = need.split(' ');
      const res = await fetch(program.base + route, { method });
      served.set(need, res.status !== 404);
    }
    return served.get(need);
  }

  const ctx = {
    base: program.base,
    binary: path.resolve(binary),
    workDir: program.workDir,
    api,
    browser,
    screenshots,
    mariadb: mariadb.conn,
    vendor,
    vendorReachable: null,
    page: null,
    async pending(needs) {
      for (const need of needs) if (!(await isServed(need))) return need;
      return null;
    },
    missingFixture(names) {
      for (const name of names) {
        if (name === 'mariadb' && !ctx.mariadb) return name;
        if (name === 'vendor' && !ctx.vendorReachable) return name;
      }
      return null;
    },
    async beforeEach() {
      ctx.context = await browser.newContext({ viewport: { width: 1440, height: 900 }, timezoneId: 'UTC', locale: 'zh-CN' });
      ctx.page = await ctx.context.newPage();
    },
    async afterEach(t, outcome) {
      if (outcome === 'FAIL' && ctx.page) {
        fs.mkdirSync(screenshots, { recursive: true });
        const file = 'FAILED-' + t.name.replace(/[^A-Za-z0-9_-]+/g, '_').slice(0, 80) + '.png';
        await ctx.page.screenshot({ path: path.join(screenshots, file) }).catch(() => {});
      }
      await ctx.context?.close().catch(() => {});
      ctx.context = null;
      ctx.page = null;
    },
  };

  // The vendor stub is reachable when the thanks list answers an envelope.
  const thanks = await fetch(program.base + '/api/apps/listThanks?app=vintrel', { method: 'POST' }).catch(() => null);
  ctx.vendorReachable = !!thanks && thanks.status === 200 && /"code"\s*:\s*200/.test(await thanks.text());

  let counts;
  try {
    counts = await runAll(ctx, { filter, strict: process.env.VINTREL_UI_STRICT === '1' });
  } finally {
    await browser.close();
    await program.stop();
    await vendor?.stop();
    await mariadb.stop();
  }
  counts.failed += unhandled;
  if (counts.failed > 0 && process.env.VINTREL_UI_SHOW_LOG === '1') console.log(program.log());
  console.log(`${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped`);
  process.exit(counts.failed > 0 ? 1 : 0);
}

main().catch((err) => {
  console.error(err && err.stack ? err.stack : err);
  console.log('0 passed, 1 failed, 0 skipped');
  process.exit(1);
});
