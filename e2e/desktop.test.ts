// The desktop host under Xvfb: splash first, the main window only after the page reports ready, the
// command bridge's answers in the page (JSON, text, bytes, rejections), an event from the core, WebGL 2,
// localStorage and a painted main window that shows a part the core rebuilt.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PROBE_SCRIPT } from './desktopProbe';
import { distinctColours, meanColour, readPng } from './png';

const exe = process.env.KORVEL_EXE ?? resolve(__dirname, '../build/korvel');
const haveXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run'], { encoding: 'utf8' }).status === 0;

interface Event {
  stream: 'out' | 'err';
  line: string;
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
    const env = {
      ...process.env,
      KORVEL_TRACE_WINDOWS: '1',
      KORVEL_SNAPSHOT: png,
      KORVEL_PROBE: probeScript,
      XDG_CACHE_HOME: join(dir, 'cache'),
      XDG_DATA_HOME: join(dir, 'data'),
      XDG_CONFIG_HOME: join(dir, 'config'),
      // Software rendering under Xvfb has no DMA-BUF support.
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    };
    const proc = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', exe], { env });
    const events: Event[] = [];
    const feed = (stream: Event['stream']) => {
      let rest = '';
      return (chunk: Buffer) => {
        rest += chunk.toString('utf8');
        const lines = rest.split('\n');
        rest = lines.pop() ?? '';
        for (const line of lines) events.push({ stream, line });
      };
    };
    proc.stdout.on('data', feed('out'));
    proc.stderr.on('data', feed('err'));
    const code = await new Promise<number | null>((done) => {
      const timer = setTimeout(() => proc.kill('SIGKILL'), 80_000);
      proc.on('exit', (c) => {
        clearTimeout(timer);
        done(c);
      });
    });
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
      part: { bodies: 1, view: expect.any(Array), cssWidth: expect.any(Number) },
    });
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
});
