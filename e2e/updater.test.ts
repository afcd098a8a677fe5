// The update banner against the real core in Debian's chromium: `korvel --serve` checks a local HTTPS release
// server (its certificate from a throwaway authority made here), the page offers the release, asks before
// unsaved changes are lost and shows the core's refusal to install over a copy that is not a release; the
// menu's check against a server without an update says the running version is the latest.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, serve, until, untilAppReady, BOOTING, BOOT_TIMEOUT_MS, type Served } from './shellHarness';

const dir = mkdtempSync(join(tmpdir(), 'korvel-e2e-update-'));
const NOTES = 'Faster fillets.\nDrawings keep their scale.';

function sh(command: string): void {
  const r = spawnSync('sh', ['-c', command], { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${command}: ${r.stderr}`);
}

/** The authority, a certificate for 127.0.0.1 signed by it, and the HTTPS file server on a free port. */
async function startReleaseServer(): Promise<{ proc: ChildProcess; port: number }> {
  sh('openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=korvel-e2e-ca');
  sh('openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=127.0.0.1');
  writeFileSync(join(dir, 'san.ext'), 'subjectAltName=IP:127.0.0.1\n');
  sh('openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 -extfile san.ext');
  mkdirSync(join(dir, 'www'));
  const script = resolve(__dirname, '../core/tests/updater/https_server.py');
  const proc = spawn('python3', [script, join(dir, 'www'), join(dir, 'srv.pem'), join(dir, 'srv.key')]);
  const port = await new Promise<number>((ok, fail) => {
    let out = '';
    proc.stdout!.on('data', (c: Buffer) => {
      out += c.toString();
      const m = /^(\d+)\n/.exec(out);
      if (m) ok(Number(m[1]));
    });
    proc.on('exit', (code) => fail(new Error(`the release server ended with ${code}`)));
  });
  return { proc, port };
}

let server: { proc: ChildProcess; port: number };
const opened: { served: Served; context: BrowserContext }[] = [];

/** The program checking `path` on the release server, in a page of its own. */
async function open(path: string): Promise<{ page: Page; served: Served }> {
  const served = await serve([], {
    XDG_CACHE_HOME: join(dir, `cache-${opened.length}`),
    KORVEL_UPDATE_URL: `https://127.0.0.1:${server.port}${path}`,
    KORVEL_UPDATE_CA_FILE: join(dir, 'ca.pem'),
  });
  const { context, page } = await launchBrowser(join(dir, `profile-${opened.length}`), {
    viewport: { width: 1400, height: 860 },
  });
  opened.push({ served, context });
  await page.goto(served.url, BOOTING);
  await untilAppReady(served);
  return { page, served };
}

beforeAll(async () => {
  server = await startReleaseServer();
  writeFileSync(
    join(dir, 'www/latest.json'),
    JSON.stringify({
      version: '99.0.0',
      notes: `  ${NOTES}\n`,
      pub_date: '2026-12-01T09:30:00Z',
      platforms: {
        'linux-x86_64': { url: `https://127.0.0.1:${server.port}/package.tar.gz`, signature: 'c2ln' },
      },
    }),
  );
  writeFileSync(join(dir, 'www/package.tar.gz'), 'not a package');
});

afterAll(async () => {
  for (const o of opened) {
    await o.context.close();
    o.served.proc.kill();
  }
  server?.proc.kill();
  rmSync(dir, { recursive: true, force: true });
});

describe('the update banner', () => {
  it(
    'offers a newer release, asks about unsaved changes and shows why this copy cannot install it',
    async () => {
      const { page, served } = await open('/latest.json');
      const banner = page.locator('.update-banner');
      await until(async () => (await banner.count()) === 1, 'the banner', 600);
      const current = /\[update\] current (\S+) - 99\.0\.0 available\n/.exec(served.output())?.[1];
      expect(current).toBeDefined();
      expect(await banner.getAttribute('role')).toBe('status');
      expect(await banner.locator('.update-head').innerText()).toBe('Korvel 99.0.0 is available');
      expect(await banner.locator('.update-line').innerText()).toBe(`You have ${current}.`);
      expect(await banner.locator('.update-notes').innerText()).toBe(NOTES);

      await page.evaluate(() => window.__korvelStore!.setState({ docName: 'Bracket', dirty: true }));
      const ask = page.getByRole('alertdialog', { name: 'Korvel' });
      await banner.getByRole('button', { name: 'Update now' }).click();
      await ask.waitFor();
      expect(await ask.locator('.ask-message').innerText()).toBe(
        'Bracket has unsaved changes.\n\nKorvel restarts to finish the update, and unsaved changes are lost. Update anyway?',
      );
      await ask.getByRole('button', { name: 'Cancel' }).click();
      expect(await banner.getAttribute('data-phase')).toBe('available');
      expect(served.output()).not.toContain('[update] downloaded');

      await banner.getByRole('button', { name: 'Update now' }).click();
      await ask.getByRole('button', { name: 'Update anyway' }).click();
      await until(async () => (await banner.getAttribute('data-phase')) === 'error', 'the failure');
      expect(await banner.locator('.update-head').innerText()).toBe('Update failed');
      expect(await banner.locator('.update-error').innerText()).toMatch(
        /^this copy of Korvel was not installed from a release package/,
      );
      await banner.getByRole('button', { name: 'Close' }).click();
      expect(await banner.count()).toBe(0);
    },
    BOOT_TIMEOUT_MS,
  );

  it(
    'a check from the File menu without an update says that the running version is the latest',
    async () => {
      const { page, served } = await open('/no-update');
      await until(() => served.output().includes('[update] current '), 'the automatic check', 600);
      const current = /\[update\] current (\S+) - up to date\n/.exec(served.output())?.[1];
      expect(current).toBeDefined();
      await page.locator('.ribbon-tab.file').click();
      await page.locator('.menu.file .menu-item', { hasText: 'Check for Updates…' }).click();
      const message = page.locator('.statusbar .message');
      await until(async () => (await message.innerText()) === `Korvel ${current} is the latest version`, 'the toast');
      expect(await page.locator('.update-banner').count()).toBe(0);
    },
    BOOT_TIMEOUT_MS,
  );
});
