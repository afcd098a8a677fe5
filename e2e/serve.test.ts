// The loopback host in Debian's chromium: the page boots, commands round-trip, bytes arrive as an
// ArrayBuffer, and requests without the token or from a foreign origin are refused.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, serve, untilAppReady, BOOTING, BOOT_TIMEOUT_MS, type Served } from './shellHarness';

/** A raw request, so that Host and Origin can be set as a foreign page would. */
function raw(
  at: Served,
  path: string,
  headers: Record<string, string>,
  body = '{}',
): Promise<{ status: number; body: string; headers: Record<string, unknown> }> {
  return new Promise((res, rej) => {
    const req = request(
      {
        host: at.host,
        port: at.port,
        path,
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...headers },
        // A connection of its own: a kept-alive one may be closed by the host just as a call starts on it.
        agent: false,
      },
      (r) => {
        let data = '';
        r.on('data', (c: Buffer) => (data += c.toString('utf8')));
        r.on('end', () => res({ status: r.statusCode ?? 0, body: data, headers: r.headers }));
      },
    );
    req.on('error', rej);
    req.end(body);
  });
}

describe('loopback host in chromium', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-e2e-'));
  const chosen = join(dir, 'chosen.korvel');
  let served: Served;
  let context: BrowserContext;
  let page: Page;
  const consoleErrors: string[] = [];

  beforeAll(async () => {
    served = await serve(['--dialog-answer', chosen, '--dialog-answer', 'cancel'], {
      XDG_CACHE_HOME: join(dir, 'cache'),
    });
    ({ context, page } = await launchBrowser(join(dir, 'profile')));
    page.on('console', (m) => {
      if (m.type() === 'error') consoleErrors.push(m.text() + ' ' + m.location().url);
    });
    page.on('pageerror', (e) => consoleErrors.push(e.message));
    await page.goto(served.url, BOOTING);
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it(
    'loads the page, which boots through splash_status to app_ready',
    async () => {
      await untilAppReady(served);
      expect(await page.title()).toBe('Korvel');
      await page.waitForSelector('#root > *');
      const lines = served
        .output()
        .split('\n')
        .filter((l) => l.startsWith('[startup '));
      expect(lines.map((l) => l.replace(/^\[startup \d+\.\d\ds\] /, ''))).toEqual([
        'Interface loaded',
        'Preparing the viewport…',
        'Ready',
        'app ready',
      ]);
      // the update check a few seconds after the start asks a closed local port (NO_UPDATE_URL) and is
      // refused; the browser logs the refused call itself, the page stays silent about it
      const unexpected = (e: string) => !e.includes('/ipc/update_check');
      expect(consoleErrors.filter(unexpected)).toEqual([]);
    },
    BOOT_TIMEOUT_MS,
  );

  it('serves pages with a policy that forbids eval and injected scripts', async () => {
    const res = await page.request.get(served.url.replace(/#.*/, 'splash.html'));
    expect(res.status()).toBe(200);
    const csp = res.headers()['content-security-policy'];
    expect(csp).toContain("default-src 'self'");
    expect(csp).not.toContain("'unsafe-eval'");
    // An injected inline script (as an XSS would add) must not run.
    const injectedRan = await page.evaluate(async () => {
      const w = window as unknown as { __injected?: boolean };
      const s = document.createElement('script');
      s.textContent = 'window.__injected = true';
      document.head.append(s);
      await new Promise((r) => setTimeout(r, 50));
      return w.__injected === true;
    });
    expect(injectedRan).toBe(false);
  });

  it('runs the splash page script, allowed by its hash, and clamps the bar', async () => {
    const splash = await context.newPage();
    await splash.goto(served.url.replace(/#.*/, 'splash.html'));
    const state = await splash.evaluate(() => {
      const w = window as unknown as { setStatus?: (t: string, p: number) => void };
      const first = document.getElementById('s')!.textContent;
      const widths: string[] = [];
      for (const pct of [-5, 37.5, 250]) {
        w.setStatus!('Starting "the" kernel\\…', pct);
        widths.push(document.getElementById('b')!.style.width);
      }
      return { defined: typeof w.setStatus, first, last: document.getElementById('s')!.textContent, widths };
    });
    await splash.close();
    expect(state).toEqual({
      defined: 'function',
      first: 'Loading interface…',
      last: 'Starting "the" kernel\\…',
      widths: ['0%', '37.5%', '100%'],
    });
  });

  it('round-trips a command and answers bytes as an ArrayBuffer', async () => {
    const path = join(dir, 'round trip "1".korvel');
    const text = '{"format":"korvel","version":1,"name":"Grüße ✓"}';
    const got = await page.evaluate(
      async ({ path, text }) => {
        const invoke = window.__korvelInvoke!;
        await invoke('save_text', { path, text });
        const back = await invoke('load_text', { path });
        const bytes = await invoke('load_bytes', { path });
        return { back, isBuffer: bytes instanceof ArrayBuffer, size: (bytes as ArrayBuffer).byteLength };
      },
      { path, text },
    );
    expect(got.back).toBe(text);
    expect(got.isBuffer).toBe(true);
    expect(got.size).toBe(Buffer.byteLength(text));
    expect(readFileSync(path, 'utf8')).toBe(text);
  });

  it('rejects with the core text and answers dialogs from the test hook', async () => {
    const result = await page.evaluate(async () => {
      const invoke = window.__korvelInvoke!;
      const errors: string[] = [];
      for (const [cmd, args] of [
        ['Rebuild', { doc: '{}' }],
        ['save-text', { path: '/tmp/x', text: '' }],
        ['save_text', { path: 1, text: '' }],
        ['load_text', { path: '/no/such/file.korvel' }],
      ] as const) {
        await invoke(cmd, args).then(
          () => errors.push('resolved'),
          (e: unknown) => errors.push(e instanceof Error ? e.message : 'not an Error'),
        );
      }
      const first = await invoke('dialog_save', {
        title: null,
        path: 'Part1.korvel',
        filters: [{ name: 'Korvel Part', extensions: ['korvel'] }],
      });
      const second = await invoke('dialog_open', { title: null, filters: null });
      return { errors, first, second };
    });
    expect(result.errors).toEqual([
      'command Rebuild not found',
      'command save-text not found',
      'invalid args `path` for command `save_text`: invalid type: a number, expected a string',
      '/no/such/file.korvel: No such file or directory (os error 2)',
    ]);
    expect(result.first).toBe(chosen);
    expect(result.second).toBeNull();
  });

  it('refuses requests without the token, with a wrong one, or from a foreign origin or host', async () => {
    const fromPage = await page.evaluate(async () => {
      const r = await fetch('/ipc/app_ready', { method: 'POST', body: '{}' });
      return r.status;
    });
    expect(fromPage).toBe(403);
    const host = `${served.host}:${served.port}`;
    const good = { 'X-Korvel-Token': served.token, Host: host };
    expect((await raw(served, '/ipc/load_text', good, JSON.stringify({ path: '/etc/hostname' }))).status).toBe(200);
    expect(
      (
        await raw(served, '/ipc/app_ready', {
          ...good,
          'X-Korvel-Token': served.token.replace(/.$/, (c) => (c === '0' ? '1' : '0')),
        })
      ).status,
    ).toBe(403);
    expect((await raw(served, '/ipc/app_ready', { ...good, Origin: 'http://evil.example' })).status).toBe(403);
    expect(
      (await raw(served, '/ipc/app_ready', { ...good, Origin: `http://${served.host}:${served.port + 1}` })).status,
    ).toBe(403);
    // the address every program knows is another origin than this run's
    expect((await raw(served, '/ipc/app_ready', { ...good, Origin: `http://127.0.0.1:${served.port}` })).status).toBe(
      403,
    );
    expect((await raw(served, '/ipc/app_ready', { ...good, Host: `127.0.0.1:${served.port}` })).status).toBe(403);
    expect((await raw(served, '/ipc/app_ready', { ...good, Host: `evil.example:${served.port}` })).status).toBe(403);
    const preflight = await raw(served, '/ipc/app_ready', { ...good, Origin: 'http://evil.example' });
    expect(Object.keys(preflight.headers).filter((h) => h.startsWith('access-control-'))).toEqual([]);
  });

  it('refuses malformed dialog answers and answers to no open dialog', async () => {
    const good = { 'X-Korvel-Token': served.token, Host: `${served.host}:${served.port}` };
    for (const body of [
      'not json',
      '{"id":1.5,"value":null}',
      '{"id":-1,"value":null}',
      '{"id":"1","value":null}',
      '{"id":1,"value":3}',
      '{"value":"a"}',
    ]) {
      const r = await raw(served, '/ipc-dialog', good, body);
      expect([body, r.status, r.body]).toEqual([body, 400, 'expected {id, value}']);
    }
    const none = await raw(served, '/ipc-dialog', good, '{"id":999999,"value":null}');
    expect([none.status, none.body]).toEqual([404, 'no such dialog']);
  });

  it('refuses a request larger than the size cap without reading it', async () => {
    // Announce 300 MiB and send none of it: the answer must come from the header alone.
    const head = await new Promise<string>((res, rej) => {
      const sock = connect(served.port, served.host, () => {
        sock.write(
          `POST /ipc/save_text HTTP/1.1\r\nHost: ${served.host}:${served.port}\r\nX-Korvel-Token: ${served.token}\r\n` +
            `Content-Type: application/json\r\nContent-Length: ${300 * 1024 * 1024}\r\n\r\n{"path":`,
        );
      });
      let data = '';
      sock.on('data', (c: Buffer) => {
        data += c.toString('utf8');
        if (data.includes('\r\n')) {
          sock.destroy();
          res(data.split('\r\n')[0]);
        }
      });
      sock.on('error', rej);
    });
    expect(head).toBe('HTTP/1.1 413 Payload Too Large');
  });
});

describe('loopback host without a dialog hook', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-e2e-prompt-'));
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    served = await serve([], { XDG_CACHE_HOME: join(dir, 'cache') });
    ({ context, page } = await launchBrowser(join(dir, 'profile')));
    await page.goto(served.url, BOOTING);
    await untilAppReady(served);
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('asks the user in the page: a typed path, a dismissed prompt and a question', async () => {
    const asked: string[] = [];
    const replies = ['/home/me/typed path.korvel', null, 'yes'];
    page.on('dialog', (d) => {
      asked.push(`${d.type()}: ${d.message()} [${d.defaultValue()}]`);
      const reply = replies.shift();
      void (reply === null ? d.dismiss() : d.accept(d.type() === 'prompt' ? (reply as string) : undefined));
    });
    const answers = await page.evaluate(async () => {
      const invoke = window.__korvelInvoke!;
      return [
        await invoke('dialog_save', {
          title: 'Save',
          path: 'Part1.korvel',
          filters: [{ name: 'Korvel Part', extensions: ['korvel'] }],
        }),
        await invoke('dialog_open', { title: null, filters: null }),
        await invoke('dialog_ask', { title: 'Korvel', message: 'Close Part1 without saving?', kind: 'warning' }),
      ];
    });
    expect(answers).toEqual(['/home/me/typed path.korvel', null, true]);
    expect(asked).toEqual([
      'prompt: Save: Path to save to — Korvel Part (.korvel) [Part1.korvel]',
      'prompt: Path of the file to open []',
      'confirm: Close Part1 without saving? []',
    ]);
  });

  it.each([
    ['Update anyway', true],
    ['Cancel', false],
  ])('asks a question with named buttons in the page itself; %s answers %s', async (label, expected) => {
    const answer = page.evaluate(() =>
      window.__korvelInvoke!('dialog_ask', {
        title: 'Korvel',
        message: 'A has unsaved changes.',
        kind: 'warning',
        okLabel: 'Update anyway',
        cancelLabel: 'Cancel',
      }),
    );
    const box = page.getByRole('alertdialog', { name: 'Korvel' });
    await box.waitFor();
    expect(await box.locator('.ask-message').textContent()).toBe('A has unsaved changes.');
    expect(await box.locator('button').allTextContents()).toEqual(['Cancel', 'Update anyway']);
    await box.getByRole('button', { name: label }).click();
    expect(await answer).toBe(expected);
    expect(await box.count()).toBe(0);
  });
});
