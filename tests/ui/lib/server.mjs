// Starts the real program in a temporary working directory with its own
// config.ini (a free port, debug mode) and stops it again.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForServer(base, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`program exited early with status ${child.exitCode}`);
    try {
      const res = await fetch(base + '/', { redirect: 'manual' });
      if (res.status > 0) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`program did not answer on ${base} within ${timeoutMs} ms`);
}

/**
 * Starts `binary` in a fresh temporary directory that holds a copy of
 * `resourcesDir` (templates and donation picture) as resources/; a
 * `vendorUrl` points the program at the vendor stub.
 * Returns { base, workDir, stop(), log() }.
 */
export async function startProgram(binary, resourcesDir, vendorUrl) {
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vintrel-ui-'));
  const port = await freePort();
  let config = `[app]\nport = ${port}\nmode = debug\n`;
  if (vendorUrl) config += `\n[vendor]\nbase_url = ${vendorUrl}\n`;
  fs.writeFileSync(path.join(workDir, 'config.ini'), config);
  if (fs.existsSync(resourcesDir)) fs.cpSync(resourcesDir, path.join(workDir, 'resources'), { recursive: true });
  const output = [];
  const child = spawn(binary, [], { cwd: workDir, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, DISPLAY: '' } });
  child.stdout.on('data', (d) => output.push(d));
  child.stderr.on('data', (d) => output.push(d));
  const base = `http://127.0.0.1:${port}`;
  await waitForServer(base, child, 30000);
  return {
    base,
    workDir,
    log: () => Buffer.concat(output).toString('utf8'),
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => {
          const timer = setTimeout(() => {
            child.kill('SIGKILL');
            resolve();
          }, 5000);
          child.once('exit', () => {
            clearTimeout(timer);
            resolve();
          });
        });
      }
      fs.rmSync(workDir, { recursive: true, force: true });
    },
  };
}
