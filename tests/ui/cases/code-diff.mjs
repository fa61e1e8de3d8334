// The preview beside the files on disk, the ZIP download and generation
// that keeps files edited by hand, on a table imported from MariaDB.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test, assert, assertEqual, skip } from '../lib/harness.mjs';
import { dialog, dismissToasts, expectToast, shoot, until } from '../lib/browser.mjs';
import { freshProfile, importTables, openWorkspace, workspaceRow } from '../lib/workspace.mjs';

const NEEDS = ['GET /static/', 'POST /api/tools/saveDB', 'POST /api/tools/importTable', 'POST /api/tools/previewCode',
  'POST /api/tools/diffCode', 'POST /api/tools/genCode', 'GET /api/tools/genCodeZip'];

const HAND_EDIT = '// edited by hand in the UI test\n';

test('preview: file states and the diff of a hand-edited file, the ZIP, and generation that keeps the edit', { needs: NEEDS, fixtures: ['mariadb'] }, async ({ page, base, api, mariadb, workDir, screenshots }) => {
  const profile = await freshProfile(api, mariadb, 'code-diff');
  const rows = await importTables(api, profile.id, 'actor');
  const id = rows.actor.id;
  const preview = await api.send('POST', '/api/tools/previewCode', { query: { id } });
  if (preview.body && preview.body.msg === 'template not found!') skip('no code templates under resources/template yet');
  await api.ok('/api/tools/genCode', { query: { id } });

  // One generated file whose name the preview shows once is edited by hand.
  const diff = (await api.ok('/api/tools/diffCode', { query: { id } })).data.files;
  assert(diff.length > 0 && diff.every((f) => f.status === 'same'), `all files as generated: ${JSON.stringify(diff.map((f) => f.status))}`);
  const names = diff.map((f) => path.posix.basename(f.path));
  const edited = diff.find((f) => names.filter((n) => n === path.posix.basename(f.path)).length === 1);
  const name = path.posix.basename(edited.path);
  const onDisk = path.join(workDir, 'app_gen/codes', edited.path);
  const generated = fs.readFileSync(onDisk, 'utf8');
  fs.writeFileSync(onDisk, HAND_EDIT + generated);

  await openWorkspace(page, base, profile.id);
  await workspaceRow(page, 'actor').locator('.row-preview').click();
  const dlg = dialog(page, '预览代码');
  const tag = dlg.locator('.file-tag', { hasText: name }).first();
  await tag.locator('.status-edited', { hasText: '手工修改' }).waitFor();
  assertEqual(await dlg.locator('.status-edited').count(), 1, 'one file edited by hand');
  assertEqual(await dlg.locator('.status-same').count(), (await dlg.locator('.file-tag').count()) - 1, 'the others unchanged');
  await tag.click();
  await dlg.locator('.view-mode label', { hasText: '与磁盘文件的差异' }).click();
  await until('the diff in the editor', async () => (await dlg.locator('.cm-content').innerText()).includes(`-${HAND_EDIT.trim()}`));
  assert((await dlg.locator('.cm-content').innerText()).includes(`--- a/${edited.path}`), 'diff names the file');
  await shoot(page, screenshots, 'preview-diff');

  // The ZIP holds the preview's bytes and is named after the profile and the day.
  const [download] = await Promise.all([page.waitForEvent('download'), dlg.locator('.btn-zip').click()]);
  assert(/_code_\d{4}-\d{2}-\d{2}\.zip$/.test(download.suggestedFilename()), `archive name ${download.suggestedFilename()}`);
  assert(download.suggestedFilename().startsWith(mariadb.dbName), `named after the profile: ${download.suggestedFilename()}`);
  const zipFile = await download.path();
  const inZip = execFileSync('unzip', ['-p', zipFile, edited.path], { encoding: 'utf8' });
  const ext = name.includes('.') ? name.slice(name.lastIndexOf('.')) : '';
  assertEqual(inZip, preview.body.data[ext][name], 'ZIP entry equals the preview');
  await dlg.locator('.arco-modal-footer button', { hasText: '确定' }).click();

  // Generation keeps the edited file while the box is ticked, and names it.
  assert(await page.locator('.keep-edited input').isChecked(), 'keeping is the default');
  await dismissToasts(page);
  await workspaceRow(page, 'actor').locator('.row-gen').click();
  await expectToast(page, `kept app_gen/codes/${edited.path}`, 30000);
  assertEqual(fs.readFileSync(onDisk, 'utf8'), HAND_EDIT + generated, 'hand edit kept');

  await page.locator('.keep-edited').click();
  await dismissToasts(page);
  await workspaceRow(page, 'actor').locator('.row-gen').click();
  await expectToast(page, 'Code generated successfully！', 30000);
  assertEqual(fs.readFileSync(onDisk, 'utf8'), generated, 'overwritten once unticked');
});
