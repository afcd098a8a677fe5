// The desktop host under Xvfb: splash first, the main window only after the page reports ready, the
// command bridge's answers in the page (JSON, text, bytes, rejections), an event from the core, WebGL 2,
// localStorage and a painted main window that shows a part the core rebuilt.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CLOSE_PROBE_SCRIPT, PANEL_PROBE_SCRIPT, PROBE_SCRIPT, SKETCH_CLOSE_PROBE_SCRIPT } from './desktopProbe';
import { distinctColours, meanColour, readPng } from './png';
import { NO_UPDATE_URL } from './shellHarness';

const exe = process.env.KORVEL_EXE ?? resolve(__dirname, '../build/korvel');
const haveXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run'], { encoding: 'utf8' }).status === 0;

interface Event {
  stream: 'out' | 'err';
  line: string;
}

/** Runs the desktop program under Xvfb until it ends (killed after `timeout` ms), with its output lines. */
async function runDesktop(
  env: NodeJS.ProcessEnv,
  timeout: number,
  onEvent?: (e: Event, x: XServer) => void,
): Promise<{ code: number | null; events: Event[] }> {
  // the display xvfb-run chose comes first on standard error, for the test's own X clients; the run is a
  // process group of its own so that the time limit ends all of it
  const proc = spawn(
    'xvfb-run',
    ['-a', '-s', '-screen 0 1920x1080x24', 'sh', '-c', 'echo "[xvfb] $DISPLAY $XAUTHORITY" >&2; exec "$0"', exe],
    { env, detached: true },
  );
  const events: Event[] = [];
  const x: XServer = { display: '', authority: '' };
  const feed = (stream: Event['stream']) => {
    let rest = '';
    return (chunk: Buffer) => {
      rest += chunk.toString('utf8');
      const lines = rest.split('\n');
      rest = lines.pop() ?? '';
      for (const line of lines) {
        const m = /^\[xvfb\] (\S+) (\S*)$/.exec(line);
        if (m) [x.display, x.authority] = [m[1], m[2]];
        else events.push({ stream, line });
        if (!m) onEvent?.(events[events.length - 1], x);
      }
    };
  };
  proc.stdout.on('data', feed('out'));
  proc.stderr.on('data', feed('err'));
  const code = await new Promise<number | null>((done) => {
    // Killing xvfb-run alone left its Xvfb, the program and the program's web and kernel processes running
    // for good, on the cores the next tests of the run need. Xvfb takes its display's lock away on TERM.
    let limited = false;
    const timer = setTimeout(() => {
      limited = true;
      events.push({ stream: 'err', line: `[test] ended by the time limit of ${timeout} ms` });
      killGroup(proc.pid, 'SIGTERM');
    }, timeout);
    proc.on('exit', (c) => {
      clearTimeout(timer);
      if (!limited) {
        // The program's last lines can still be in its pipes when it has ended: they are read by 'close'. A
        // process of its group that keeps the pipes open after a moment is ended, and the run answered as it is.
        const straggler = setTimeout(() => {
          killGroup(proc.pid, 'SIGKILL');
          done(c);
        }, 5000);
        proc.once('close', () => {
          clearTimeout(straggler);
          done(c);
        });
        return;
      }
      setTimeout(() => {
        killGroup(proc.pid, 'SIGKILL');
        // xvfb-run's own folder (the display's authority) is left behind by a killed xvfb-run
        if (/\/xvfb-run\.[^/]+\/Xauthority$/.test(x.authority))
          rmSync(dirname(x.authority), { recursive: true, force: true });
        done(c);
      }, 3000);
    });
  });
  return { code, events };
}

/** Signals every process of the group `pid` leads; a group already gone is no fault. */
function killGroup(pid: number | undefined, signal: NodeJS.Signals): void {
  if (pid === undefined) return;
  try {
    process.kill(-pid, signal);
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== 'ESRCH') throw e;
  }
}

interface XServer {
  display: string;
  authority: string;
}

/** The window manager's close of the program's main window (WM_DELETE_WINDOW), as its close button sends it. */
function closeMainWindow(x: XServer): void {
  const script = resolve(__dirname, 'wmClose.py');
  const run = spawnSync('/usr/bin/python3', [script], {
    env: { ...process.env, DISPLAY: x.display, XAUTHORITY: x.authority },
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`wmClose.py failed: ${run.stderr}`);
}

/** A fresh user's environment for one run, with the window trace on. */
function desktopEnv(dir: string, extra: Record<string, string>): NodeJS.ProcessEnv {
  return {
    ...process.env,
    KORVEL_TRACE_WINDOWS: '1',
    XDG_CACHE_HOME: join(dir, 'cache'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    // Software rendering under Xvfb has no DMA-BUF support.
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    // the update check a few seconds after the start stays on this machine
    KORVEL_UPDATE_URL: NO_UPDATE_URL,
    ...extra,
  };
}

/**
 * A probe that opens the drawing environment through the ribbon, presses Print and waits until the
 * sheet has left the page again, which it does only once the host says the print is over.
 */
const PRINT_PROBE_SCRIPT = `
  const wait = async (find) => {
    for (let i = 0; i < 400; i++) {
      const found = find();
      if (found) return found;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('waited in vain for ' + find);
  };
  const button = (label) => wait(() => document.querySelector('[data-label="' + label + '"]'));
  (await wait(() => [...document.querySelectorAll('.ribbon-tab')].find((t) => t.textContent === 'Environments'))).click();
  (await button('Drawing')).click();
  await wait(() => document.querySelector('.dw-overlay-box'));
  (await button('Print')).click();
  await wait(() => document.getElementById('print-host'));
  await wait(() => !document.getElementById('print-host'));
  return 'printed';
`;

/**
 * The print test's positions are those of DejaVu Sans (Debian's fonts-dejavu-core, which setup installs):
 * a font configuration that knows only that font, with the sheet's Helvetica, Arial and sans-serif drawn in
 * it, so other fonts on the machine (URW's Nimbus Sans stands in for Helvetica when present) change nothing.
 */
function sheetFonts(dir: string): string {
  const file = join(dir, 'fonts.conf');
  const alias = (family: string) =>
    `<alias binding="same"><family>${family}</family><prefer><family>DejaVu Sans</family></prefer></alias>`;
  writeFileSync(
    file,
    `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>${join(dir, 'fontconfig')}</cachedir>
  ${['Helvetica', 'Arial', 'sans-serif', 'system-ui'].map(alias).join('\n  ')}
</fontconfig>
`,
  );
  return file;
}

describe('desktop host without a display', () => {
  it('stops with the start-up failure message and points to the loopback host', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(exe, [], { env, encoding: 'utf8', timeout: 30_000 });
    expect(run.status).toBe(1);
    expect(run.stdout).toBe('');
    expect(run.stderr).toMatch(/^error while running Korvel: .*--serve/);
  });
});

describe.skipIf(!haveXvfb)('desktop host', () => {
  it('shows the splash, then the main window after app_ready, and paints the page', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-desktop-'));
    const png = join(dir, 'main.png');
    const probeScript = join(dir, 'probe.js');
    writeFileSync(probeScript, PROBE_SCRIPT);
    const env = desktopEnv(dir, { KORVEL_SNAPSHOT: png, KORVEL_PROBE: probeScript });
    const { code, events } = await runDesktop(env, 80_000);
    const text = events.map((e) => `${e.stream}: ${e.line}`).join('\n');
    expect(code, text).toBe(0);

    const at = (pred: (e: Event) => boolean) => events.findIndex(pred);
    const splashShown = at((e) => e.line === '[host] show splash');
    const windowsCreated = at((e) => /^\[startup \d+\.\d\ds\] windows created$/.test(e.line));
    const ready = at((e) => /^\[startup \d+\.\d\ds\] app ready$/.test(e.line));
    const mainShown = at((e) => e.line === '[host] show main');
    const splashClosed = at((e) => e.line === '[host] close splash');
    expect(splashShown, text).toBeGreaterThanOrEqual(0);
    expect(windowsCreated, text).toBeGreaterThan(splashShown);
    expect(ready, text).toBeGreaterThan(windowsCreated);
    expect(mainShown, text).toBeGreaterThan(ready);
    expect(splashClosed, text).toBeGreaterThan(ready);
    // Standard output carries only start-up lines.
    for (const e of events.filter((x) => x.stream === 'out')) expect(e.line).toMatch(/^\[startup \d+\.\d\ds\] /);

    expect(existsSync(png), text).toBe(true);
    const img = readPng(readFileSync(png));
    const probeLine = events.find((e) => e.line.startsWith('[host] probe '));
    expect(probeLine, text).toBeDefined();
    const probe = JSON.parse(probeLine!.line.slice('[host] probe '.length));
    const file = png + '.probe.txt';
    const saved = 'Grüße "1"\n';
    expect(probe).toEqual({
      webgl2: true,
      localStorage: true,
      bridge: [
        { status: 200, type: 'application/json', body: null },
        { status: 200, type: 'application/json', body: saved },
        { status: 200, type: 'application/octet-stream', bytes: [...Buffer.from(saved)], arrayBuffer: true },
        {
          status: 500,
          type: 'text/plain; charset=utf-8',
          body: `${file}.missing: No such file or directory (os error 2)`,
        },
        { status: 500, type: 'text/plain; charset=utf-8', body: 'command Rebuild not found' },
      ],
      event: ['korvel-probe', { received: [10, null] }],
      part: {
        bodies: 1,
        view: expect.any(Array),
        cssWidth: expect.any(Number),
        renderer: expect.any(String),
        graphics: expect.any(Array),
      },
    });
    // WebKit hides the graphics processor behind "Apple GPU": the readout says only what this host knows
    expect(probe.part.renderer).not.toMatch(/Metal|Apple/);
    expect(probe.part.graphics.filter((t: string) => /Metal|Apple/.test(t))).toEqual([]);
    expect(readFileSync(file, 'utf8')).toBe(saved);
    expect(img.width).toBeGreaterThan(900);
    expect(distinctColours(img)).toBeGreaterThan(8);
    // the rebuilt box is framed in the middle of the 3D view, unlike the view's corner
    const [left, top, width, height] = probe.part.view as number[];
    const k = img.width / probe.part.cssWidth;
    const mid = meanColour(img, (left + width / 2) * k, (top + height / 2 - 0.07 * height) * k);
    const corner = meanColour(img, (left + 12) * k, (top + height - 12) * k);
    expect(Math.hypot(mid[0] - corner[0], mid[1] - corner[1], mid[2] - corner[2]), text).toBeGreaterThan(30);
  }, 90_000);

  // WebKitGTK counts the text of a select beyond its box as the panel's width: the right panel scrolled
  // sideways and the material choice was cut off.
  it('the right panel fits its width and shows every material in full', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-panel-'));
    const png = join(dir, 'main.png');
    const probeScript = join(dir, 'panel.js');
    writeFileSync(probeScript, PANEL_PROBE_SCRIPT);
    const { code, events } = await runDesktop(
      desktopEnv(dir, { KORVEL_SNAPSHOT: png, KORVEL_PROBE: probeScript }),
      80_000,
    );
    const text = events.map((e) => `${e.stream}: ${e.line}`).join('\n');
    expect(code, text).toBe(0);
    const line = events.find((e) => e.line.startsWith('[host] probe '));
    expect(line, text).toBeDefined();
    const probe = JSON.parse(line!.line.slice('[host] probe '.length));
    const [clientWidth, scrollWidth] = probe.panel as number[];
    expect(scrollWidth, text).toBeLessThanOrEqual(clientWidth);
    expect(probe.materials.length).toBeGreaterThan(5);
    for (const [name, box, content] of probe.materials as [string, number, number][])
      expect(content, name).toBeLessThanOrEqual(box);
  }, 90_000);

  // The sheet's paper reaches the print job: an empty A3 landscape sheet printed to a PDF file comes
  // out as one A3 landscape page with its title block where the sheet has it, at 1:1.
  it('prints a drawing sheet on its own paper at full scale', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-print-'));
    const pdf = join(dir, 'sheet.pdf');
    const probeScript = join(dir, 'print.js');
    writeFileSync(probeScript, PRINT_PROBE_SCRIPT);
    const env = desktopEnv(dir, {
      KORVEL_SNAPSHOT: join(dir, 'main.png'),
      KORVEL_PROBE: probeScript,
      KORVEL_PRINT_FILE: pdf,
      FONTCONFIG_FILE: sheetFonts(dir),
    });
    const { code, events } = await runDesktop(env, 80_000);
    const text = events.map((e) => `${e.stream}: ${e.line}`).join('\n');
    expect(code, text).toBe(0);
    const lines = events.map((e) => e.line);
    expect(lines, text).toEqual(
      expect.arrayContaining([
        '[host] print paper iso_a3',
        '[host] print on iso_a3 landscape',
        `[host] printed ${pdf}`,
        '[host] probe printed',
      ]),
    );
    const info = spawnSync('pdfinfo', [pdf], { encoding: 'utf8' }).stdout;
    expect(info).toMatch(/^Pages:\s+1$/m);
    const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info);
    const MM = 72 / 25.4;
    expect(Number(size?.[1])).toBeCloseTo(420 * MM, 0);
    expect(Number(size?.[2])).toBeCloseTo(297 * MM, 0);
    // Words with their boxes in points from the page's top left.
    const html = spawnSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' }).stdout;
    const words = [
      ...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g),
    ];
    const word = (w: string) => {
      const m = words.find((x) => x[5] === w);
      expect(m, `${w} in\n${html}`).toBeDefined();
      return m!.slice(1, 5).map(Number);
    };
    // The title block's top left is at (230, 251) mm: the first cell label starts 2 mm in, 16 mm down;
    // the company ends 3 mm before its right edge (407 mm), its base line 8.5 mm down.
    const label = word('PART');
    expect(label[0]).toBeGreaterThan(232 * MM - 1.5);
    expect(label[0]).toBeLessThan(232 * MM + 1.5);
    expect(label[1]).toBeLessThan(267 * MM);
    expect(label[3]).toBeGreaterThan(267 * MM);
    const company = word('Tavisk');
    expect(company[2]).toBeGreaterThan(407 * MM - 1.5);
    expect(company[2]).toBeLessThan(407 * MM + 1.5);
    expect(company[1]).toBeLessThan(259.5 * MM);
    expect(company[3]).toBeGreaterThan(259.5 * MM);
  }, 90_000);
  // Closing the window with unsaved work used to end the program at once: the work was lost without a word.
  it("asks before the window manager's close discards unsaved work: Cancel keeps the window, Discard ends it", async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-close-'));
    const png = join(dir, 'main.png');
    const probeScript = join(dir, 'close.js');
    writeFileSync(probeScript, CLOSE_PROBE_SCRIPT);
    let guards = 0;
    let requests = 0;
    const { code, events } = await runDesktop(
      desktopEnv(dir, { KORVEL_SNAPSHOT: png, KORVEL_PROBE: probeScript }),
      80_000,
      (e, x) => {
        if (e.line === '[host] close guard on' && ++guards <= 2) closeMainWindow(x);
        if (e.line === '[host] close requested') requests++;
      },
    );
    const text = events.map((e) => `${e.stream}: ${e.line}`).join('\n');
    expect(code, text).toBe(0);
    expect(requests, text).toBe(2);
    const lines = events.map((e) => e.line);
    // the window stayed after Cancel, and the program ended only after Discard
    expect(lines.indexOf('[host] quit'), text).toBeGreaterThan(lines.lastIndexOf('[host] close requested'));
    expect(
      lines.some((l) => l.startsWith('[host] probe ')),
      text,
    ).toBe(false);
    expect(JSON.parse(readFileSync(png + '.probe.txt', 'utf8'))).toEqual({
      message: 'Save the changes to Part1 before closing?',
      buttons: ['Cancel', 'Discard', 'Save'],
    });
  }, 90_000);

  // A line drawn in an open sketch of a saved part left the part unsaved in nothing: the window closed without a
  // word, and the line was gone.
  it('asks before the close when the only unsaved work is a line in an open sketch, and Cancel keeps it', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-close-'));
    const png = join(dir, 'main.png');
    const probeScript = join(dir, 'sketch-close.js');
    writeFileSync(probeScript, SKETCH_CLOSE_PROBE_SCRIPT);
    let guards = 0;
    const { code, events } = await runDesktop(
      desktopEnv(dir, { KORVEL_SNAPSHOT: png, KORVEL_PROBE: probeScript }),
      80_000,
      (e, x) => {
        if (e.line === '[host] close guard on' && ++guards <= 2) closeMainWindow(x);
      },
    );
    const text = events.map((e) => `${e.stream}: ${e.line}`).join('\n');
    expect(code, text).toBe(0);
    const lines = events.map((e) => e.line);
    expect(lines.filter((l) => l === '[host] close requested').length, text).toBe(2);
    expect(lines.indexOf('[host] quit'), text).toBeGreaterThan(lines.lastIndexOf('[host] close requested'));
    expect(JSON.parse(readFileSync(png + '.probe.txt', 'utf8'))).toEqual({
      took: true,
      dirtyAfterLine: false,
      message: 'Save the changes to Box before closing?',
      kept: { mode: 'sketch', lines: 5 },
    });
  }, 90_000);

  it('closes at once when nothing is unsaved', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-close-'));
    const { code, events } = await runDesktop(desktopEnv(dir, {}), 80_000, (e, x) => {
      // After the splash has gone the main window is the only one to close: on a busy machine the main
      // window could still be unmapped a fixed time after app_ready, and the close went to the splash.
      if (e.line === '[host] close splash') setTimeout(() => closeMainWindow(x), 1500);
    });
    const text = events.map((e) => `${e.stream}: ${e.line}`).join('\n');
    expect(code, text).toBe(0);
    expect(
      events.some((e) => e.line === '[host] close requested'),
      text,
    ).toBe(false);
  }, 90_000);
});
