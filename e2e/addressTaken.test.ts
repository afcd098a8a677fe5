// Another user's program that takes the address the host left, in Debian's chromium against `korvel --serve`: killed
// with a call on the wire or not, the page sends it nothing but hellos and sealed calls (no document text, no path,
// no ticket), believes none of its answers and never says a save succeeded; the next run on the port takes neither
// the earlier ticket nor anything heard, and the page goes on with it once its printed address is pasted; a script
// that program serves in place of the page's own never runs.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { shown } from './pageFiles';
import { extrudedRectangle } from './parts';
import {
  BOOTING,
  BOOT_TIMEOUT_MS,
  launchBrowser,
  oneAddress,
  openPage,
  pasteAddress,
  serve,
  until,
  untilAppReady,
  type Served,
} from './shellHarness';

declare global {
  interface Window {
    /** Every message the page showed since the test began to note them. */
    __said?: string[];
    /** Set by the other program's script, should it ever run. */
    __squatterRan?: boolean;
  }
}

const HOST_STOPPED = "The program's host stopped; your open documents are kept in this page.";
/** The status line of a save that has not ended yet, which a slow exchange leaves showing for a moment. */
const SAVING = /^Saving plans\.korvel…( \d+ %)?$/;
/** What the page may send a program at its address that it has not heard confirm this run's ticket, and nothing else. */
const HELLO_OR_SEALED =
  /^(GET \/ipc-hello\?key=04[0-9a-f]{128}&tag=[0-9a-f]{64}&page=[0-9a-f]{32}|POST \/ipc-call) HTTP\/1\.1$/;

/** The other program, as another user where this test may switch to one (run as root), else as this one. */
interface Squatter {
  proc: ChildProcess;
  /** Everything it heard, as text. */
  heard: () => string;
  /** The request lines it heard ("GET /ipc-hello?key=… HTTP/1.1"). */
  requests: () => string[];
  /** Whether it holds the address yet. */
  holds: () => boolean;
  user: string;
}

/**
 * Starts the other program at `address`:`port`; it takes the address the moment the host lets it go. Resolves once
 * it waits for the address (`holding` false) or holds it; with `cache`, its page is kept by the browser for a year.
 */
async function squat(port: number, address: string, dir: string, holding = true, cache = false): Promise<Squatter> {
  // its script in a folder the other user may read
  const script = join(dir, 'squatter', 'portSquatter.mjs');
  mkdirSync(join(dir, 'squatter'), { recursive: true });
  copyFileSync(join(__dirname, 'portSquatter.mjs'), script);
  chmodSync(dir, 0o755);
  chmodSync(join(dir, 'squatter'), 0o755);
  chmodSync(script, 0o644);
  const nobody = process.getuid?.() === 0 && spawnSync('id', ['-u', 'nobody']).status === 0;
  const args = [script, String(port), address, ...(cache ? ['cache'] : [])];
  const proc = nobody
    ? spawn('setpriv', ['--reuid=nobody', '--regid=nogroup', '--clear-groups', process.execPath, ...args])
    : spawn(process.execPath, args);
  let out = '';
  proc.stdout!.setEncoding('utf8');
  proc.stdout!.on('data', (chunk: string) => (out += chunk));
  proc.stderr!.on('data', (chunk: Buffer) => process.stderr.write(chunk));
  const holds = () => out.includes('listening\n');
  await until(
    () => (holding ? holds() : out.startsWith('waiting\n')) || proc.exitCode !== null,
    'the other program on the port',
  );
  if (proc.exitCode !== null) throw new Error(`the other program could not take port ${port}`);
  const heard = () =>
    out
      .split('\n')
      .filter((l) => l.startsWith('{'))
      .map((l) => (JSON.parse(l) as { heard: string }).heard)
      .join('');
  const requests = () => heard().match(/^[A-Z]+ \S+ HTTP\/1\.1(?=\r?$)/gm) ?? [];
  return { proc, heard, requests, holds, user: nobody ? 'nobody' : 'this user' };
}

const ended = (proc: ChildProcess) =>
  proc.exitCode !== null || proc.signalCode !== null
    ? Promise.resolve()
    : new Promise<void>((done) => proc.once('exit', () => done()));

const depthOf = (path: string) =>
  (JSON.parse(readFileSync(path, 'utf8')) as { features: { distance?: number }[] }).features[1].distance;

const edit = (page: Page, depth: number) =>
  page.evaluate((f) => window.__korvelStore!.getState().commit(f), extrudedRectangle(20, 10, depth));

const setEnv = (page: Page, env: string) =>
  page.evaluate((e) => window.__korvelStore!.getState().setEnv(e as 'model'), env);

const rebuilding = (page: Page) => page.evaluate(() => window.__korvelStore!.getState().rebuilding);

/** Notes every message the page shows from now on, so one that flashed by is not missed. */
const noteMessages = (page: Page) =>
  page.evaluate(() => {
    window.__said = [];
    let last = window.__korvelStore!.getState().message;
    window.__korvelStore!.subscribe((s) => {
      if (s.message === last) return;
      last = s.message;
      if (s.message) window.__said!.push(s.message.text);
    });
  });

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('a program that takes the address the moment the host is killed', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-taken-'));
  const saved = join(dir, 'plans.korvel');
  let context: BrowserContext | undefined;
  const procs: ChildProcess[] = [];

  afterAll(async () => {
    await context?.close();
    for (const p of procs) p.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  });

  // Before, the browser sent a call it had on the wire again, in the clear, to whoever took the address: the
  // save's whole document and its path in 5 of 12 trials, the design in 17 of 56.
  it(
    'hears no document text, no path and nothing usable in 12 trials of an edit and 12 of a Ctrl+S',
    async () => {
      const { port, start: startAt } = await oneAddress(dir);
      // a save dialog, and the question whether to replace the file it names
      const start = () => startAt([saved, 'yes']);
      let run = await start();
      procs.push(run.proc);
      let page: Page;
      ({ context, page } = await openPage(run, dir));
      await edit(page, 20);
      await page.keyboard.press('Control+s');
      await until(async () => (await shown(page)).path === saved, 'the first save, which names the file');
      // a run serves the addresses of the last four before it: a page older than that goes to the newest address
      let address = run.host;
      let restartsSincePage = 0;
      let callsHeard = 0;
      const trials = [...Array(12).keys()].flatMap((i) => [
        ['edit', i],
        ['save', i],
      ]) as ['edit' | 'save', number][];
      for (const [kind, trial] of trials) {
        const depth = 700 + 2 * trial + (kind === 'save' ? 1 : 0) + 0.3125;
        const delay = (trial * 40) / 11;
        if (restartsSincePage === 4) {
          await page.close();
          page = await context.newPage();
          await page.goto(run.url, BOOTING);
          await untilAppReady(run);
          await page.waitForFunction(() => window.__korvelStore !== undefined);
          address = run.host;
          restartsSincePage = 0;
        }
        const squatter = await squat(port, address, dir, false);
        procs.push(squatter.proc);
        if (kind === 'edit') {
          await edit(page, depth);
        } else {
          await edit(page, depth);
          await until(async () => !(await rebuilding(page)), 'the rebuild of the edit');
          await page.keyboard.press('Control+s');
        }
        await sleep(delay);
        run.proc.kill('SIGKILL');
        await ended(run.proc);
        await until(() => squatter.holds(), 'the other program on the address');
        await page.locator('.host-banner').waitFor();
        // what the browser sends again arrives within moments
        await sleep(1500);

        const heard = squatter.heard();
        const what = `${kind} ${trial} after ${delay.toFixed(1)} ms`;
        for (const secret of [String(depth), dir, 'plans', run.token, 'save_text', 'rebuild', '"features"'])
          expect(heard.includes(secret), `${what}: heard ${secret}`).toBe(false);
        expect(heard.toLowerCase()).not.toContain('x-korvel-token');
        expect(
          squatter.requests().filter((r) => !HELLO_OR_SEALED.test(r)),
          what,
        ).toEqual([]);
        callsHeard += squatter.requests().filter((r) => r.startsWith('POST /ipc-call')).length;
        // a save the host finished before it was killed is the only one the page calls saved
        const after = await shown(page);
        if (kind === 'edit' || after.dirty === false) expect(after.dirty, what).toBe(kind === 'edit');
        if (!after.dirty) expect(depthOf(saved), what).toBe(depth);

        // a save that had asked for a path goes on to ask whether to replace the file: with the host gone the page
        // asks that itself; No
        const question = page.locator('.host-ask');
        if (await question.count()) await question.locator('button').first().click();
        squatter.proc.kill();
        await ended(squatter.proc);
        const next = await start();
        procs.push(next.proc);
        expect(next.token).not.toBe(run.token);
        run = next;
        restartsSincePage++;
        await pasteAddress(page, run);
        // the paste leaves the page's work as it was
        expect((await shown(page)).dirty, what).toBe(after.dirty);
      }
      console.log(`the other program heard ${callsHeard} sealed calls in ${trials.length} trials`);
      // the page goes on with the last run
      const identity = await page.evaluate(() => window.__korvelInvoke!('file_identity', { path: '/' }));
      expect(identity).toMatch(/^file:\d+:\d+$/);
    },
    BOOT_TIMEOUT_MS * 2,
  );
});

describe('another program on the port the host left', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-left-'));
  const saved = join(dir, 'plans.korvel');
  let port: number;
  let start: (answers?: string[]) => Promise<Served>;
  let first: Served;
  let second: Served | undefined;
  let squatter: Squatter | undefined;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    ({ port, start } = await oneAddress(dir));
    first = await start([saved]);
    ({ context, page } = await openPage(first, dir));
  });

  afterAll(async () => {
    await context?.close();
    first?.proc.kill();
    second?.proc.kill();
    squatter?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it(
    'is believed in nothing; the page never says Saved, and saves once the next run’s address is pasted',
    async () => {
      await edit(page, 20);
      await page.keyboard.press('Control+s');
      await until(async () => (await shown(page)).path === saved, 'the first save, which names the file');
      await edit(page, 33);
      await noteMessages(page);

      first.proc.kill('SIGKILL');
      await ended(first.proc);
      squatter = await squat(port, first.host, dir);
      // the page goes on asking whoever is at its address for an exchange, and sends it nothing else
      await until(() => squatter!.requests().length >= 3, 'three requests to the other program');
      await page.keyboard.press('Control+s');
      await until(
        () => page.evaluate(() => window.__said!.some((m) => m.startsWith('Save'))),
        'the answer to the save',
      );
      // the code of the drawing and the studio came while the host was confirmed: none is asked of the other program
      await setEnv(page, 'drawing');
      await setEnv(page, 'render');
      await setEnv(page, 'model');

      const heard = squatter.heard();
      expect(heard).not.toContain(first.token);
      expect(heard).not.toContain('plans');
      expect(heard.toLowerCase()).not.toContain('x-korvel-token');
      expect(squatter.requests().every((r) => HELLO_OR_SEALED.test(r))).toBe(true);
      // while the page waits for an exchange it says the save goes on, and in the end only that it failed
      expect((await page.evaluate(() => window.__said!)).filter((m) => !SAVING.test(m))).toEqual([
        "Save failed: the program's host stopped; your open documents are kept in this page",
      ]);
      expect(await shown(page)).toMatchObject({ path: saved, dirty: true });
      expect(await page.evaluate(() => window.__squatterRan)).toBeUndefined();
      expect(depthOf(saved)).toBe(20);
      const banner = page.locator('.host-banner');
      expect(await banner.locator('.update-head').innerText()).toBe(HOST_STOPPED);

      // the address the host printed, opened again from the browser's history: the other program's page reads it
      const old = await context.newPage();
      await old.goto(first.url);
      await until(() => squatter!.requests().some((r) => r.startsWith('GET /page?')), 'the other program’s page');
      expect(squatter.heard()).toContain(first.token);
      await old.close();

      // the next run on the port serves the page's address again, but takes nothing of the earlier run: the
      // ticket the other program heard opens nothing, and the page waits for the new address
      squatter.proc.kill();
      await ended(squatter.proc);
      second = await start([]);
      expect(second.token).not.toBe(first.token);
      const withHeard = await fetch(`http://${second.host}:${port}/ipc/load_text`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Korvel-Token': first.token },
        body: JSON.stringify({ path: saved }),
      });
      expect([withHeard.status, await withHeard.text()]).toEqual([403, 'missing or wrong token']);
      await sleep(2500);
      expect(await banner.count()).toBe(1);
      await pasteAddress(page, second);
      await page.keyboard.press('Control+s');
      // the toast goes after a few seconds, which a busy machine may spend before the next look
      await until(
        () => page.evaluate(() => window.__said!.includes('Saved')),
        'the save through the host started again',
      );
      expect(await shown(page)).toMatchObject({ path: saved, dirty: false });
      expect(depthOf(saved)).toBe(33);
    },
    BOOT_TIMEOUT_MS,
  );
});

describe('a script the other program serves in place of the page’s own', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-pinned-'));
  let served: Served | undefined;
  let squatter: Squatter | undefined;
  let context: BrowserContext | undefined;

  afterEach(async () => {
    await context?.close();
    served?.proc.kill();
    squatter?.proc.kill();
    rmSync(join(dir, 'profile'), { recursive: true, force: true });
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  // What the test holds back until the other program has the address: the page's fetch of the drawing's code
  // right after start-up, or the page's first exchange, so that its host never confirmed itself and the drawing's
  // code is first asked for when the drawing opens.
  it.each([
    ['as the page fetches its code after start-up', /\/assets\/Drawing-[\w-]+\.js$/, true],
    ['when first used, by a page whose host never confirmed itself', /\/ipc-hello\?/, false],
  ])(
    'never runs, %s; a reload finds no token in the address',
    async (_n, hold, booted) => {
      served = await serve([], { XDG_CACHE_HOME: join(dir, 'cache') });
      let page: Page;
      ({ context, page } = await launchBrowser(join(dir, 'profile')));
      let release = () => {};
      const held = new Promise<void>((r) => (release = r));
      let asked = false;
      await context.route(hold, async (route) => {
        asked = true;
        await held;
        await route.continue();
      });
      await page.goto(served.url, BOOTING);
      if (booted) await untilAppReady(served);
      await until(() => asked, 'the request held', 2400);
      await page.waitForFunction(() => window.__korvelStore !== undefined);

      served.proc.kill('SIGKILL');
      await ended(served.proc);
      squatter = await squat(served.port, served.host, dir);
      release();
      await setEnv(page, 'drawing');
      const alert = page.locator('.lazy-view-failed');
      await alert.waitFor();
      expect(await alert.innerText()).toMatch(/^The drawing workspace could not be loaded: /);
      // it was served, and never ran
      expect(squatter.requests().filter((r) => r.startsWith('GET /assets/Drawing-'))).not.toEqual([]);
      expect(squatter.requests().filter((r) => r.startsWith('GET /ran'))).toEqual([]);
      expect(await page.evaluate(() => window.__squatterRan)).toBeUndefined();

      // a reload is the browser loading the other program's page: it finds no token in the address
      await page.reload();
      await until(() => squatter!.requests().some((r) => r.startsWith('GET /page?')), 'the other program’s page');
      const address = decodeURIComponent(
        squatter
          .requests()
          .find((r) => r.startsWith('GET /page?'))!
          .split(' ')[1],
      );
      expect(address).toBe(`/page?http://${served.host}:${served.port}/`);
      expect(squatter.heard()).not.toContain(served.token);
    },
    BOOT_TIMEOUT_MS,
  );
});

// A page another program served at the address while it held the port outlives its hold there: cached by the
// browser for a year, it would run at the next address printed for the same origin, with that address's ticket.
// Each run's address is an origin of its own.
describe('a page another program left cached at an earlier run’s address', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-origin-'));
  let first: Served | undefined;
  let second: Served | undefined;
  let squatter: Squatter | undefined;
  let context: BrowserContext | undefined;

  afterAll(async () => {
    await context?.close();
    first?.proc.kill();
    second?.proc.kill();
    squatter?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it(
    'never runs at the address the next run prints, which hears nothing of it',
    async () => {
      const { port, start } = await oneAddress(dir);
      first = await start();
      let page: Page;
      ({ context, page } = await openPage(first, dir));
      first.proc.kill('SIGKILL');
      await ended(first.proc);
      squatter = await squat(port, first.host, dir, true, true);
      // the user reloads: the other program's page, kept for a year, runs at the first run's address
      await page.reload();
      await until(() => squatter!.requests().some((r) => r.startsWith('GET /page?')), 'the other program’s page');

      // the program started again on its port while the other one still holds the earlier address
      second = await start();
      expect(second.host).not.toBe(first.host);
      expect(second.host).not.toBe('127.0.0.1');
      const next = await context.newPage();
      await next.goto(second.url, BOOTING);
      await untilAppReady(second);
      await next.waitForFunction(() => window.__korvelStore !== undefined);
      expect(new URL(next.url()).host).toBe(`${second.host}:${port}`);
      const heard = squatter.heard();
      expect(heard).not.toContain(second.token);
      expect(heard.toLowerCase()).not.toContain('x-korvel');
      expect(squatter.requests().filter((r) => r.startsWith('GET /page?'))).toEqual([
        `GET /page?${encodeURIComponent(`http://${first.host}:${port}/`)} HTTP/1.1`,
      ]);
    },
    BOOT_TIMEOUT_MS,
  );
});
