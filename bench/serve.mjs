// What the node benchmarks share: starting `korvel --serve`, posting a command to it and serving a bare peer page.
/* global window */
import { Buffer } from 'node:buffer';
import { spawn } from 'node:child_process';
import { request } from 'node:http';

/** Starts the loopback host (never asking the release server) with extra arguments; resolves with its process, port and token. */
export function startServe(exe, env = {}, args = []) {
  const proc = spawn(exe, ['--serve', ...args], {
    env: { ...process.env, KORVEL_UPDATE_URL: 'https://127.0.0.1:9/korvel/latest.json', ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((ok) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/(127\.\d+\.\d+\.\d+):(\d+)\/#token=([0-9a-f]+)/.exec(out);
      if (m) ok({ proc, host: m[1], port: Number(m[2]), token: m[3] });
    });
  });
}

/** Posts a command's argument text to the host at `at` ({host, port}); resolves with the status and the whole answer. */
export function post(at, token, path, body) {
  return new Promise((ok, fail) => {
    const req = request(
      {
        host: at.host,
        port: at.port,
        path,
        method: 'POST',
        headers: {
          'X-Korvel-Token': token,
          'Content-Type': 'application/json',
          'Content-Length': Buffer.byteLength(body),
        },
      },
      (r) => {
        const chunks = [];
        r.on('data', (c) => chunks.push(c));
        r.on('end', () => ok({ status: r.statusCode, body: Buffer.concat(chunks) }));
      },
    );
    req.on('error', fail);
    req.end(body);
  });
}

/**
 * Serves the program and opens a fresh headless chromium profile on it (the browser tests' arguments, the
 * main window's size), not yet navigated. `url` is the main page's address; `output()` the host's output so far.
 */
export async function servedBrowser(exe, name, args = []) {
  const { mkdtempSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const { chromium } = await import('playwright-core');
  const { proc, host, port, token } = await startServe(exe, {}, args);
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  const dir = mkdtempSync(join(tmpdir(), `korvel-${name}-`));
  const context = await chromium.launchPersistentContext(join(dir, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    viewport: { width: 1500, height: 940 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    page,
    url: `http://${host}:${port}/#token=${token}`,
    output: () => out,
    async close() {
      // the program stops even when the browser went away first (a crashed page)
      try {
        await context.close();
      } finally {
        proc.kill();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}

/**
 * Opens a bare peer page in the browser context, served from 127.0.0.1: `files` maps "/" to the page and path
 * prefixes to folders; resolves with what the page's `window.__draw(arg)` answers.
 */
export async function bareDraw(context, files, arg) {
  const { readFileSync } = await import('node:fs');
  const { createServer } = await import('node:http');
  const { join } = await import('node:path');
  const types = { '.js': 'text/javascript', '.bin': 'application/octet-stream' };
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const base = Object.keys(files).find((k) => k !== '/' && path.startsWith(k));
    const file = base ? join(files[base], path.slice(base.length)) : files['/'];
    try {
      const type = Object.entries(types).find(([end]) => file.endsWith(end))?.[1] ?? 'text/html';
      res.writeHead(200, { 'Content-Type': type });
      res.end(readFileSync(file));
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const page = await context.newPage();
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => typeof window.__draw === 'function');
    return await page.evaluate((a) => window.__draw(a), arg);
  } finally {
    await page.close();
    server.close();
  }
}
