// Headless pages that draw with the 3D scene: bundles a page module, serves it with any extra files, opens it
// in Debian's chromium with software WebGL, and rebuilds kernel documents through `korvel --serve`.
// Used by the scene's browser tests, the tool-tip pictures and the scene benchmark.
/* global fetch, Buffer, document */
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'rolldown';
import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** Starts `korvel --serve` on a free port; `rebuild(doc)` answers the rebuild bundle's bytes. */
export async function startKorvel(exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel')) {
  const proc = spawn(exe, ['--serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  proc.stderr.on('data', (c) => process.stderr.write(c));
  // never leave the program behind, whatever ends this process
  const stop = () => proc.kill();
  process.on('exit', stop);
  const [, base, token] = await new Promise((ok, fail) => {
    let out = '';
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (c) => {
      out += c;
      const m = /Korvel at (http:\/\/127\.\d+\.\d+\.\d+:\d+)\/#token=([0-9a-f]+)/.exec(out);
      if (m) ok(m);
    });
    proc.on('error', fail);
    proc.on('exit', (code) => fail(new Error(`korvel ended with ${code} before serving`)));
  });
  return {
    async rebuild(doc) {
      const res = await fetch(`${base}/ipc/rebuild`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Korvel-Token': token, Origin: base },
        body: JSON.stringify({ doc: JSON.stringify(doc) }),
      });
      if (!res.ok) throw new Error(`rebuild refused: ${await res.text()}`);
      return Buffer.from(await res.arrayBuffer());
    },
    close() {
      process.off('exit', stop);
      proc.kill();
    },
  };
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

/**
 * Bundles `entry` (a page module that sets `document.title = 'ready'` when it is set up), serves it on a
 * host element of the viewport's size and opens it. `files` are served next to it; `addFile` adds more.
 * `scale` is the screen's pixels per page pixel, as on a high-density screen.
 */
export async function openScenePage({
  entry,
  width = 800,
  height = 600,
  files = {},
  background = '#1b1b20',
  scale = 1,
}) {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-scene-'));
  await build({
    input: entry,
    output: { file: join(dir, 'page.js'), format: 'esm', codeSplitting: false },
    logLevel: 'silent',
  });
  writeFileSync(
    join(dir, 'index.html'),
    `<!doctype html><html><head><title>loading</title></head><body style="margin:0;background:${background}">` +
      `<div id="host" style="width:${width}px;height:${height}px"></div><script type="module" src="page.js"></script></body></html>`,
  );
  const served = new Map(Object.entries(files));
  const server = createServer((req, res) => {
    const name = req.url === '/' ? 'index.html' : decodeURIComponent(req.url.slice(1).split('?')[0]);
    let body = served.get(name);
    if (!body && !name.includes('..') && !name.includes('/')) {
      try {
        body = readFileSync(join(dir, name));
      } catch {
        body = undefined;
      }
    }
    if (!body) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[name.slice(name.lastIndexOf('.'))] ?? 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: scale });
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => document.title === 'ready' || document.title.startsWith('failed'), null, {
    timeout: 120_000,
  });
  const title = await page.title();
  if (title !== 'ready') throw new Error(`${title}: ${errors.join('; ')}`);
  return {
    page,
    base,
    errors,
    addFile(name, bytes) {
      served.set(name, bytes);
    },
    async close() {
      await browser.close();
      server.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
