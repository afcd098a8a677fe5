// The shell's browser tests: one `korvel --serve` and one Debian chromium page, with the commands the page sent.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium, errors, type BrowserContext, type Page } from 'playwright-core';

export const exe = process.env.KORVEL_EXE ?? resolve(__dirname, '../build/korvel');
export const CHROMIUM = '/usr/bin/chromium';
export const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface BrowserOptions {
  /** The page's size; Playwright's own default when not given. */
  viewport?: { width: number; height: number };
  /** Chromium's switches; `ARGS` when not given. */
  args?: string[];
  /** A script every page of the browser runs before its own. */
  initScript?: () => void;
}

/** A call the page sent its loopback host, as the page tells it to the tests' watcher before it seals it. */
export interface WatchedCall {
  /** The channel it went on and its number there. */
  channel: string;
  number: number;
  /** "/ipc/<command>", "/ipc-dialog" or "/ipc-events". */
  path: string;
  args: Record<string, unknown>;
}

/** Each page's calls so far, and who wants to hear of the next. */
const watched = new WeakMap<Page, { calls: WatchedCall[]; listeners: Set<(c: WatchedCall) => void> }>();

function watchOf(page: Page) {
  let w = watched.get(page);
  if (!w) watched.set(page, (w = { calls: [], listeners: new Set() }));
  return w;
}

/**
 * The calls `page` sends its host from now on: every call goes sealed, so the tests hear of them from the page
 * itself, which tells a watcher in the test's browser as it makes each one.
 */
export function watchCalls(page: Page, onCall?: (c: WatchedCall) => void): WatchedCall[] {
  const w = watchOf(page);
  const from: WatchedCall[] = [];
  w.listeners.add((c) => {
    from.push(c);
    onCall?.(c);
  });
  return from;
}

/** The page's call on `channel` numbered `number`, once the page told of it. */
export async function watchedCall(page: Page, channel: string, number: number): Promise<WatchedCall> {
  let found: WatchedCall | undefined;
  await until(() => {
    found = [...watchOf(page).calls].reverse().find((c) => c.channel === channel && c.number === number);
    return found !== undefined;
  }, `call ${number} of the page`);
  return found!;
}

/** Debian's chromium with a fresh profile in `profileDir` and its first page: every browser test starts it here. */
export async function launchBrowser(
  profileDir: string,
  options: BrowserOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: options.args ?? ARGS,
    ...(options.viewport ? { viewport: options.viewport } : {}),
  });
  await context.exposeBinding('__korvelCallWatch', ({ page }, call: WatchedCall) => {
    const w = watchOf(page);
    // the latest calls only: a rebuild's arguments hold its whole document
    w.calls.push(call);
    if (w.calls.length > 200) w.calls.shift();
    for (const l of w.listeners) l(call);
  });
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = context.pages()[0] ?? (await context.newPage());
  return { context, page };
}

export interface SentCommand {
  command: string;
  args: Record<string, unknown>;
}

export interface Shell {
  page: Page;
  context: BrowserContext;
  /** The page's base address, without the token. */
  base: string;
  output(): string;
  /** Every command the main page sent, in order. */
  sent: SentCommand[];
  consoleErrors: string[];
  close(): Promise<void>;
}

export async function until(cond: () => boolean | Promise<boolean>, what: string, tries = 400): Promise<void> {
  for (let i = 0; i < tries; i++) {
    if (await cond()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`waited in vain for ${what}`);
}

/**
 * Every text the status line shows from now on, kept as it comes: a toast goes after a few seconds, and a page
 * busy drawing or rebuilding may answer a poll only after it went. `next(pattern, what)` waits for the first
 * matching text after the one the previous call took, and gives it.
 */
export async function statusTexts(page: Page) {
  await page.evaluate(() => {
    const texts: string[] = [];
    (window as unknown as { __statusTexts: string[] }).__statusTexts = texts;
    window.__korvelStore!.subscribe((s, prev) => {
      if (s.message && s.message !== prev.message) texts.push(s.message.text);
    });
  });
  const all = () => page.evaluate(() => (window as unknown as { __statusTexts: string[] }).__statusTexts);
  let taken = 0;
  return {
    all,
    async next(pattern: RegExp, what: string): Promise<string> {
      let found = -1;
      let texts: string[] = [];
      await until(async () => {
        texts = await all();
        found = texts.findIndex((t, i) => i >= taken && pattern.test(t));
        return found >= 0;
      }, what);
      taken = found + 1;
      return texts[found];
    },
  };
}

/**
 * Waits until `read` gives a value that `done` accepts, for as long as the value keeps changing: each new value
 * starts the allowance again, so work that is slow on a loaded machine still gets there. A read that times out
 * (a page busy in one long call, such as compiling a shader) is no step and no failure. Fails with the last value
 * read when nothing new comes for `stall` ms.
 */
export async function untilDone(
  read: (timeout: number) => Promise<string>,
  done: (value: string) => boolean,
  what: string,
  stall: number,
): Promise<string> {
  let last: string | undefined;
  let since = Date.now();
  for (;;) {
    let now: string | undefined;
    try {
      now = await read(5_000);
    } catch (e) {
      if (!(e instanceof errors.TimeoutError)) throw e;
    }
    if (now !== undefined && done(now)) return now;
    if (now !== undefined && now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since > stall)
      throw new Error(`waited in vain for ${what}: nothing new for ${stall / 1000} s after "${last ?? 'no answer'}"`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** How long the boot may make no step before a wait for it gives up: longer than the kernel's warm-up ever took. */
export const BOOT_STALL_MS = 150_000;

/**
 * Waits until the booting page asked for app_ready (the host's "app ready" start-up line). It waits as long as
 * the boot goes on: each start-up line the page sends starts the allowance again, so a loaded machine that
 * boots slowly still gets there. It fails with what the boot did last when the host ends or no step comes for
 * `stall` ms.
 */
export async function untilAppReady(served: { output: () => string; proc?: ChildProcess }, stall = BOOT_STALL_MS) {
  const steps = () => served.output().match(/^\[startup [\d.]+s\] .*$/gm) ?? [];
  let seen = -1;
  let since = Date.now();
  for (;;) {
    const now = steps();
    if (now.some((l) => l.endsWith('] app ready'))) return;
    if (served.proc && served.proc.exitCode !== null)
      throw new Error(
        `korvel --serve ended (${served.proc.exitCode}) before app_ready; start-up lines: ${now.join(' | ')}`,
      );
    if (now.length !== seen) {
      seen = now.length;
      since = Date.now();
    } else if (Date.now() - since > stall)
      throw new Error(
        `waited in vain for app_ready: no start-up step for ${stall / 1000} s after "${now.at(-1) ?? 'none yet'}"`,
      );
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * How a page that is about to boot is opened: the navigation counts as done once the page answered, and the
 * wait for its boot (`untilAppReady`) takes it from there, not the load event with its fixed timeout.
 */
export const BOOTING = { waitUntil: 'commit' as const };

/** A test or hook that waits for a boot: the wait itself fails first when the boot stalls. */
export const BOOT_TIMEOUT_MS = 600_000;

export interface Served {
  proc: ChildProcess;
  /** The main page's address with its token. */
  url: string;
  /** The loopback address this run printed (127.A.B.C, its own), and its port. */
  host: string;
  port: number;
  token: string;
  output: () => string;
}

// The update check that the page starts soon after it opens asks this closed local port instead of the
// release server: a browser test never reaches outside the machine.
export const NO_UPDATE_URL = 'https://127.0.0.1:9/korvel/latest.json';

/** A port free at the moment, for a host that must come back on the same address. */
export function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.on('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => ok(port));
    });
  });
}

/** Starts `korvel --serve --port 0` with these extra arguments and waits for its one address line. */
export function serve(extra: string[] = [], env: NodeJS.ProcessEnv = {}): Promise<Served> {
  return new Promise((ok, fail) => {
    const proc = spawn(exe, ['--serve', '--port', '0', ...extra], {
      env: { ...process.env, KORVEL_UPDATE_URL: NO_UPDATE_URL, ...env },
    });
    let out = '';
    let found = false;
    proc.stdout.setEncoding('utf8'); // decodes characters split across chunks
    proc.stdout.on('data', (chunk: string) => {
      out += chunk;
      const m = /^Korvel at (http:\/\/(127\.\d+\.\d+\.\d+):(\d+)\/#token=([0-9a-f]+))\n/.exec(out);
      if (m && !found) {
        found = true;
        ok({ proc, url: m[1], host: m[2], port: Number(m[3]), token: m[4], output: () => out });
      }
    });
    proc.stderr.on('data', (chunk: Buffer) => process.stderr.write(chunk));
    proc.on('exit', (code) => {
      if (!found) fail(new Error(`korvel --serve ended with ${code}: ${out}`));
    });
  });
}

/**
 * One address for hosts started one after another, as a user restarts the program on the port they chose: a port
 * free now, and the session's runtime folder under `dir` (closed to others as the system makes it), where a host
 * keeps its token for the next. `start` serves the program there, its file dialogs answering `answers` in order.
 */
export async function oneAddress(dir: string) {
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  const port = await freePort();
  const start = (answers: string[] = []) =>
    serve(['--port', String(port), ...answers.flatMap((x) => ['--dialog-answer', x])], {
      XDG_CACHE_HOME: join(dir, 'cache'),
      XDG_RUNTIME_DIR: runtime,
    });
  return { port, start };
}

/**
 * Pastes the address `served` printed into the banner of a page whose host stopped, as the user does, and waits
 * until the page goes on with that host (the banner gone).
 */
export async function pasteAddress(page: Page, served: Served): Promise<void> {
  const banner = page.locator('.host-banner');
  await banner.locator('input').fill(served.url);
  await banner.locator('button', { hasText: 'Go on' }).click();
  await banner.waitFor({ state: 'detached' });
}

/**
 * A host at one address with a page open on it, which a test may stop and start again at that address
 * (`restart`): the new run serves the page's address again, and the page goes on with it once the address it
 * printed is pasted (`pasteAddress`). `close` ends the page and every host started, and removes `dir`.
 * The page's uncaught errors are kept in `pageErrors`.
 */
export async function restartableHost(dir: string, opened: string[] = []) {
  const { start } = await oneAddress(dir);
  const hosts: Served[] = [];
  let context: BrowserContext | undefined;
  const close = async () => {
    await context?.close();
    for (const h of hosts) h.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    hosts.push(await start(opened));
    const shown = await openPage(hosts[0], dir);
    context = shown.context;
    const pageErrors: string[] = [];
    shown.page.on('pageerror', (e) => pageErrors.push(e.message));
    const restart = async (answers: string[] = []) => {
      const next = await start(answers);
      hosts.push(next);
      return next;
    };
    return { first: hosts[0], page: shown.page, pageErrors, restart, close };
  } catch (e) {
    await close();
    throw e;
  }
}

/**
 * Opens the served program's main page in a fresh browser profile under dir (at 1500 × 940 unless the options
 * say otherwise); resolves once the app is ready.
 */
export async function openPage(
  served: Served,
  dir: string,
  options: BrowserOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await launchBrowser(join(dir, 'profile'), {
    viewport: { width: 1500, height: 940 },
    ...options,
  });
  await page.goto(served.url, BOOTING);
  await untilAppReady(served);
  await page.waitForFunction(() => window.__korvelStore !== undefined);
  await untilKernelWarm(page);
  return { context, page };
}

/**
 * Waits until the page's kernel warm-up after start-up is over (run, left to an earlier page of the host, or
 * failed): its rebuilds then never fall among a test's own.
 */
export async function untilKernelWarm(page: Page): Promise<void> {
  await page.waitForFunction(() => document.documentElement.dataset.kernelWarmUp !== undefined, null, {
    timeout: BOOT_TIMEOUT_MS,
    polling: 100,
  });
}

/**
 * Serves the program, opens its main page at the window's size and waits until the boot asked for app_ready.
 * `dialogAnswers` are the paths the file dialogs answer, in the order the test asks them.
 */
export async function openShell(viewport = { width: 1500, height: 940 }, dialogAnswers: string[] = []): Promise<Shell> {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-shell-'));
  const answers = dialogAnswers.flatMap((p) => ['--dialog-answer', p]);
  const host = await serve(answers, { XDG_CACHE_HOME: join(dir, 'cache') });
  const { context, page } = await launchBrowser(join(dir, 'profile'), { viewport });
  const sent: SentCommand[] = [];
  const consoleErrors: string[] = [];
  watchCalls(page, (c) => {
    const m = /^\/ipc\/([a-z_]+)$/.exec(c.path);
    if (m) sent.push({ command: m[1], args: c.args });
  });
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => consoleErrors.push(e.message));
  await page.goto(host.url, BOOTING);
  await untilAppReady(host);
  // the browser reports the request to this process a moment after the host has answered it
  await until(() => sent.some((c) => c.command === 'app_ready'), 'the app_ready request');
  // after app_ready the view makes its reflections and warms the studio's programs piece by piece, holding its
  // frames while the graphics finish each piece, and the kernel is warmed meanwhile: the tests drag, pan, count
  // programs and rebuilds once both are done
  await page.evaluate(() => window.__korvelViewWarmed?.());
  await untilKernelWarm(page);
  return {
    page,
    context,
    base: host.url.replace(/#.*/, ''),
    output: host.output,
    sent,
    consoleErrors,
    close: async () => {
      await context.close();
      host.proc.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Width and height of a baseline or progressive JPEG; null when the bytes are no JPEG. */
export function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let at = 2;
  while (at + 9 < b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1];
    const len = (b[at + 2] << 8) | b[at + 3];
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { height: (b[at + 5] << 8) | b[at + 6], width: (b[at + 7] << 8) | b[at + 8] };
    }
    at += 2 + len;
  }
  return null;
}

/**
 * Carries one command through the page's own bridge to the core, as the front end's `invoke` would: for tests
 * that drive the stores in node while the program runs behind a chromium page.
 */
export async function invokeThroughPage(page: Page, command: string, args: Record<string, unknown>): Promise<unknown> {
  const answer = await page.evaluate(
    async ([c, a]) => {
      try {
        const r = await window.__korvelInvoke!(c, a);
        return r instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(r)) } : { json: r };
      } catch (e) {
        return { error: e instanceof Error ? e.message : String(e) };
      }
    },
    [command, args] as const,
  );
  if ('error' in answer) throw new Error(answer.error);
  return 'bytes' in answer ? new Uint8Array(answer.bytes!).buffer : answer.json;
}

/** Serves the program with these arguments, profile and cache in `dir`, and opens its page once the app is ready. */
export async function servedPage(
  dir: string,
  extra: string[] = [],
  options: BrowserOptions = {},
): Promise<{ served: Served; context: BrowserContext; page: Page }> {
  const served = await serve(extra, { XDG_CACHE_HOME: join(dir, 'cache') });
  return { served, ...(await openPage(served, dir, options)) };
}

/** Hosts started one after another in one folder (a part saved in one, opened in a fresh one), the newest closed first. */
export class Hosts {
  private readonly open: { served: Served; context: BrowserContext }[] = [];

  constructor(private readonly dir: string) {}

  /** A host with its profile and cache in `where` below the folder; its file dialogs answer `answers` in order. */
  async start(where: string, answers: string[] = []): Promise<Page> {
    const h = await servedPage(
      join(this.dir, where),
      answers.flatMap((a) => ['--dialog-answer', a]),
    );
    this.open.push(h);
    return h.page;
  }

  async closeNewest(): Promise<void> {
    const h = this.open.pop();
    if (!h) return;
    await h.context.close();
    h.served.proc.kill();
  }

  async closeAll(): Promise<void> {
    while (this.open.length) await this.closeNewest();
  }
}

/** The questions the page sends its host from now on, in order. */
export function questions(page: Page): string[] {
  const asked: string[] = [];
  watchCalls(page, (c) => {
    if (c.path === '/ipc/dialog_ask') asked.push(String(c.args.message));
  });
  return asked;
}
