// The application shell in Debian's chromium against `korvel --serve`: the boot's splash steps, the
// window layout, the global keys, and the tool-tip cards with their pictures.
import { readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { TIP_SIZE, tipPicturePaths } from '../src/components/tipImages';
import { installShellEnvironments } from '../src/components/environmentFixture';
import { BOOT_TIMEOUT_MS, BOOTING, jpegSize, openShell, until, watchCalls, type Shell } from './shellHarness';

let shell: Shell;
const message = () => shell.page.locator('.statusbar .message').innerText();

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

describe('boot', () => {
  it('sends the splash steps in order, app_ready once the view is drawn, and then warms the kernel', async () => {
    const warmUp = (c: { command: string; args: Record<string, unknown> }) =>
      c.command === 'rebuild' && String(c.args.doc).includes('"warm-s"');
    // the update banner's check runs on its own timer and may fall anywhere in a slow boot
    const steps = shell.sent
      .filter((c) => c.command !== 'update_check')
      .filter((c) => c.command !== 'rebuild' || warmUp(c))
      .map((c) => (c.command === 'splash_status' ? `${c.args.text} ${c.args.pct}` : c.command));
    expect(steps.slice(0, steps.lastIndexOf('rebuild') + 1)).toEqual([
      'Interface loaded 35',
      'Preparing the viewport… 90',
      'Ready 100',
      'app_ready',
      'claim_warm_up',
      'rebuild',
      'rebuild',
    ]);
    expect(await shell.page.evaluate(() => document.documentElement.dataset.kernelWarmUp)).toBe('warmed');
    const warm = shell.sent.filter(warmUp).map((c) => JSON.parse(String(c.args.doc)));
    expect(warm.map((d: { features: { id: string }[] }) => d.features.map((f) => f.id))).toEqual([
      ['warm-s', 'warm-e'],
      ['warm-s', 'warm-e', 'warm-f'],
    ]);
    expect(shell.consoleErrors).toEqual([]);
  });

  it('a later page of the same host downloads none of the program again and warms no kernel', async () => {
    const url = /^Korvel at (http:\S+)$/m.exec(shell.output())![1];
    const later = await shell.context.newPage();
    const cdp = await shell.context.newCDPSession(later);
    await cdp.send('Network.enable');
    // what the browser took from its cache, and the status each request that went to the host came back with
    // (a file revalidated shows as 200 in the page; the host's own answer said 304)
    const files: { id: string; path: string; cached: boolean }[] = [];
    const wire = new Map<string, number>();
    cdp.on('Network.responseReceived', (e) => {
      const path = new URL(e.response.url).pathname;
      if (!path.startsWith('/ipc')) files.push({ id: e.requestId, path, cached: !!e.response.fromDiskCache });
    });
    cdp.on('Network.responseReceivedExtraInfo', (e) => wire.set(e.requestId, e.statusCode));
    const commands: string[] = [];
    // the calls go sealed: the page tells them
    watchCalls(later, (c) => {
      const m = /^\/ipc\/([a-z_]+)$/.exec(c.path);
      if (m) commands.push(m[1] === 'rebuild' ? `rebuild ${JSON.stringify(c.args)}` : m[1]);
    });
    await later.goto(url, BOOTING);
    await later.waitForFunction(() => document.documentElement.dataset.kernelWarmUp !== undefined, null, {
      timeout: BOOT_TIMEOUT_MS,
      polling: 100,
    });
    const warmUp = await later.evaluate(() => document.documentElement.dataset.kernelWarmUp);
    await later.close();
    expect(warmUp).toBe('skipped');
    expect(commands.filter((c) => c.includes('warm-s'))).toEqual([]);
    expect(commands).toContain('claim_warm_up');
    // the page itself, its script, its style: each from the browser's cache, or answered "not modified"
    expect(files.map((f) => f.path)).toEqual(
      expect.arrayContaining(['/', expect.stringMatching(/^\/assets\/main-.*\.js$/)]),
    );
    const downloaded = files.filter((f) => !f.cached && wire.get(f.id) !== 304).map((f) => [f.path, wire.get(f.id)]);
    expect(downloaded).toEqual([]);
  });

  it('the splash page shows each step the boot sent and a full bar at the end', async () => {
    const splash = await shell.context.newPage();
    await splash.goto(`${shell.base}splash.html`);
    const shown = await splash.evaluate(
      (steps) => {
        const w = window as unknown as { setStatus: (t: string, p: number) => void };
        return steps.map(([text, pct]) => {
          w.setStatus(text as string, pct as number);
          return [document.getElementById('s')!.textContent, document.getElementById('b')!.style.width];
        });
      },
      shell.sent.filter((c) => c.command === 'splash_status').map((c) => [c.args.text, c.args.pct]),
    );
    await splash.close();
    const picture = await shell.page.request.get(`${shell.base}splash.jpg`);
    expect(jpegSize(new Uint8Array(await picture.body()))).toEqual({ width: 800, height: 452 });
    expect(shown).toEqual([
      ['Interface loaded', '35%'],
      ['Preparing the viewport…', '90%'],
      ['Ready', '100%'],
    ]);
  });

  it('the splash page opens on "Loading interface…" with its version label, and its bar clamps the percentage', async () => {
    const splash = await shell.context.newPage();
    await splash.goto(`${shell.base}splash.html`);
    const page = await splash.evaluate(() => {
      const text = (id: string) => document.getElementById(id)!.textContent;
      const w = window as unknown as { setStatus: (t: string, p: number) => void };
      const fill = (pct: number) => {
        w.setStatus('x', pct);
        return document.getElementById('b')!.style.width;
      };
      return {
        title: document.title,
        status: text('s'),
        version: text('v'),
        scripts: document.querySelectorAll('script[src], link[rel=stylesheet]').length,
        fills: [fill(-5), fill(250), fill(42)],
      };
    });
    await splash.close();
    expect(page).toEqual({
      title: 'Korvel',
      status: 'Loading interface…',
      version: 'v1.0.1 · OpenCASCADE',
      scripts: 0,
      fills: ['0%', '100%', '42%'],
    });
  });
});

describe('outside the desktop shell', () => {
  it('the page loads in preview mode and calls no command', async () => {
    const plain = await shell.context.newPage();
    const calls: string[] = [];
    plain.on('request', (r) => {
      if (new URL(r.url()).pathname.startsWith('/ipc')) calls.push(r.url());
    });
    await plain.goto(shell.base);
    await plain.locator('.topbar .pill').waitFor();
    expect(await plain.locator('.topbar .pill').innerText()).toBe('Preview mode · kernel offline');
    await plain.keyboard.press('s');
    expect(await plain.locator('.statusbar .message').innerText()).toBe('Select a plane or a planar face to sketch on');
    await new Promise((r) => setTimeout(r, 1500));
    await plain.close();
    expect(calls).toEqual([]);
  });
});

describe('window layout', () => {
  it('shows the top bar, ribbon tabs, model browser, view card, timeline and status bar', async () => {
    const p = shell.page;
    expect(await p.title()).toBe('Korvel');
    expect(await p.locator('.topbar .pill').innerText()).toBe('Kernel ready · OpenCASCADE');
    expect(await p.locator('.ribbon-tab[role=tab]').allInnerTexts()).toEqual([
      '3D Model',
      'Sketch',
      'Surface',
      'Inspect',
      'Tools',
      'View',
      'Environments',
    ]);
    expect(await p.locator('.ribbon .panel-title').allInnerTexts()).toEqual([
      'Sketch',
      'Create',
      'Modify',
      'Work Features',
      'Pattern',
      'Convert',
    ]);
    expect(await p.locator('.browser .folder-row').allInnerTexts()).toEqual([
      'Document Settings',
      'Origin',
      'Sketches',
      'Construction',
      'Features',
    ]);
    expect(await p.locator('.timeline .tl-empty').innerText()).toBe('Timeline · features appear here as you model');
    expect(await message()).toBe(
      'Middle-drag pan · Shift+middle or right-drag orbit · wheel zoom · Alt+drag orbit on trackpad',
    );
    const box = async (sel: string) => (await p.locator(sel).boundingBox())!;
    const [browser, view, right, timeline] = [
      await box('.browser'),
      await box('.view-card'),
      await box('.right-panel'),
      await box('.timeline'),
    ];
    expect([browser.width, right.width, timeline.height]).toEqual([250, 290, 48]);
    expect(view.x).toBeGreaterThan(browser.x + browser.width);
    expect(timeline.y).toBeGreaterThan(view.y + view.height);
    expect((await box('.topbar')).height).toBe(56);
    expect((await box('.statusbar')).height).toBe(34);
    expect(
      await p
        .locator('.rb-large')
        .first()
        .evaluate((e) => e.getBoundingClientRect().width),
    ).toBe(58);
  });

  it('narrows the large ribbon buttons below 1440 px', async () => {
    await shell.page.setViewportSize({ width: 1400, height: 900 });
    expect(
      await shell.page
        .locator('.rb-large')
        .first()
        .evaluate((e) => e.getBoundingClientRect().width),
    ).toBe(54);
    await shell.page.setViewportSize({ width: 1500, height: 940 });
  });

  it('Plane stayed highlighted in the ribbon after its command ended: a ribbon button keeps no focus', async () => {
    const p = shell.page;
    const plane = p.locator('.ribbon-body button[data-label="Plane"]');
    await plane.click();
    expect(await p.evaluate(() => window.__korvelStore!.getState().command?.kind)).toBe('workPlane');
    expect(await plane.getAttribute('class')).toContain('rb-active');
    await p.keyboard.press('Escape');
    expect(await p.evaluate(() => window.__korvelStore!.getState().command)).toBeNull();
    expect(await plane.getAttribute('class')).not.toContain('rb-active');
    expect(await plane.evaluate((el) => el === document.activeElement || el.matches(':focus-visible'))).toBe(false);
  });

  it('blocks the reload keys and the context menu outside text fields', async () => {
    const p = shell.page;
    await p.evaluate(() => ((window as unknown as { stayed: boolean }).stayed = true));
    await p.keyboard.press('F5');
    await p.keyboard.press('Control+r');
    await new Promise((r) => setTimeout(r, 300));
    expect(await p.evaluate(() => (window as unknown as { stayed?: boolean }).stayed)).toBe(true);
    const prevented = await p.evaluate(() => {
      const fire = (el: Element) =>
        !el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      const input = document.createElement('input');
      document.body.append(input);
      const result = [fire(document.querySelector('.ribbon')!), fire(input)];
      input.remove();
      return result;
    });
    expect(prevented).toEqual([true, false]);
  });
});

describe('global keys', () => {
  it('Ctrl+7 sets the wireframe style and toasts its label', async () => {
    await shell.page.keyboard.press('Control+7');
    expect(await message()).toBe('Wireframe');
    expect(await shell.page.evaluate(() => JSON.parse(localStorage.getItem('korvel.view') ?? '{}').style)).toBe(
      'wireframe',
    );
  });

  it('E on an empty part says what is missing; S starts the plane pick and Escape ends it', async () => {
    const p = shell.page;
    await p.keyboard.press('e');
    expect(await message()).toBe('Create a sketch first');
    await p.keyboard.press('s');
    expect(await message()).toBe('Select a plane or a planar face to sketch on');
    await p.keyboard.press('Escape');
    await until(async () => (await message()).startsWith('Middle-drag'), 'the pick hint to clear');
  });

  it('a sketch on an origin plane switches to the Sketch tab; Escape keeps the sketch, Finish Sketch leaves it', async () => {
    const p = shell.page;
    await p.locator('.folder-row', { hasText: 'Origin' }).click();
    await p.locator('.tree-row', { hasText: 'XY Plane' }).dblclick();
    await until(async () => (await p.locator('.ribbon-tab.active').innerText()) === 'Sketch', 'the Sketch tab');
    // the pill says "Rebuilding…" while the new sketch's first rebuild runs
    await until(async () => (await p.locator('.topbar .pill').innerText()) === 'Sketching', 'the Sketching pill');
    expect(await p.locator('.statusbar .snap').allInnerTexts()).toEqual([
      'Ortho',
      'Grid',
      'End',
      'Mid',
      'Int',
      'Quad',
      'Align',
    ]);
    // a new sketch starts with the Line tool: the first Escape leaves it for Select, the next one is the shell's
    await p.keyboard.press('Escape');
    await until(
      async () => (await p.evaluate(() => window.__korvelStore!.getState().sketchTool)) === 'select',
      'Select',
    );
    await p.keyboard.press('Escape');
    expect(await message()).toBe('Click Finish Sketch to leave the sketch');
    await p.keyboard.press('F8');
    expect(await message()).toBe('Ortho on');
    await p.keyboard.press('x');
    expect(await p.locator('[data-label="Trim"]').getAttribute('class')).toContain('rb-active');
    await p.locator('.view-card').click({ button: 'right', position: { x: 400, y: 300 } });
    const slots = await p
      .locator('.mm-btn[data-slot]')
      .evaluateAll((els) => els.map((e) => `${e.getAttribute('data-slot')} ${e.textContent}`));
    expect(slots.sort()).toEqual([
      'e OK',
      'n Repeat Trim',
      'ne Dimension',
      'nw Line',
      'se Finish 2D Sketch',
      'sw Circle',
      'w Cancel',
    ]);
    await p.locator('.mm-btn[data-slot="nw"]').click();
    expect(await p.locator('.mm').count()).toBe(0);
    expect(await p.locator('[data-label="Line"]').getAttribute('class')).toContain('rb-active');
    await p.locator('.view-card').click({ button: 'right', position: { x: 400, y: 300 } });
    await p.keyboard.press('Escape');
    expect(await p.locator('.mm').count()).toBe(0);
    expect(await p.locator('.topbar .pill').innerText()).toBe('Sketching');
    await p.locator('[data-label="Finish Sketch"]').click();
    await until(async () => (await p.locator('.ribbon-tab.active').innerText()) === '3D Model', 'the 3D Model tab');
    expect(await p.locator('.browser .tree-row[data-id]').count()).toBe(0);
  });

  it('the help button opens the shortcut table and "Got it" closes it', async () => {
    const p = shell.page;
    await p.locator('button[title="Help & shortcuts"]').click();
    expect(await p.locator('.shortcuts tr').count()).toBe(17);
    expect(await p.locator('.shortcuts tr', { hasText: 'Measure' }).innerText()).toContain('M, then click two points');
    await p.locator('button', { hasText: 'Got it' }).click();
    expect(await p.locator('.shortcuts').count()).toBe(0);
  });
});

describe('environments and menus', () => {
  const active = () => shell.page.locator('.ribbon-tab.active').innerText();
  const tabs = () => shell.page.locator('.ribbon-tab[role=tab]').allInnerTexts();

  it('the drawing shows only Place Views; Escape returns to model and the 3D Model tab', async () => {
    const p = shell.page;
    await p.locator('.ribbon-tab', { hasText: 'Environments' }).click();
    await p.locator('[data-label="Drawing"]').click();
    expect(await tabs()).toEqual(['Place Views']);
    expect(await p.locator('.ws-switch').innerText()).toBe('DRAWING ▾');
    expect(await p.locator('.browser').count()).toBe(0);
    await p.keyboard.press('Escape');
    expect(await active()).toBe('3D Model');
    expect(await p.locator('.browser').count()).toBe(1);
  });

  it('the workspace switch lists the five workspaces; choosing Render adds and shows the Render tab', async () => {
    const p = shell.page;
    await p.locator('.ws-switch').click();
    expect(await p.locator('.menu.workspace .menu-item').allInnerTexts()).toEqual([
      'DESIGN\nSketches, solids and features',
      'SHEET METAL\nFlanges, bends and the flat pattern',
      'RENDER\nMaterials, lighting and photo-real images',
      'DRAWING\n2D drawings with views and dimensions',
      'MESH / SCAN\nImport, repair and fit scanned meshes',
    ]);
    await p.locator('.menu.workspace .menu-item', { hasText: 'RENDER' }).click();
    expect(await active()).toBe('Render');
    expect((await tabs()).at(-1)).toBe('Render');
    await p.keyboard.press('Escape');
    expect(await active()).toBe('3D Model');
    expect(await tabs()).not.toContain('Render');
  });

  it('the File menu lists its items, closes on a press outside, and Options opens the options', async () => {
    const p = shell.page;
    await p.locator('.ribbon-tab.file').click();
    const items = await p.locator('.menu.file .menu-item').allInnerTexts();
    expect(items.map((i) => i.split('\n')[0])).toEqual([
      'New',
      'Open…',
      'Save',
      'Save As…',
      'Import STEP…',
      'Import Mesh (STL/OBJ/PLY)…',
      'Export STEP…',
      'Export IGES…',
      'Export STL…',
      'New Drawing',
      'Save Render Image…',
      'Options…',
      'Check for Updates…',
    ]);
    // the shortcut keys as this platform says them
    expect(await p.locator('.menu.file .menu-item .key').allInnerTexts()).toEqual([
      'Ctrl+N',
      'Ctrl+O',
      'Ctrl+S',
      'Ctrl+Shift+S',
    ]);
    await p.mouse.click(700, 500);
    expect(await p.locator('.menu.file').count()).toBe(0);
    await p.locator('.ribbon-tab.file').click();
    await p.locator('.menu.file .menu-item', { hasText: 'Options…' }).click();
    expect(await p.locator('.dialog h2').innerText()).toBe('Application Options');
    await p.keyboard.press('Escape');
    expect(await p.locator('.dialog').count()).toBe(0);
  });
});

describe('dialogs and theme', () => {
  it('Document Settings switches the units shown in the status bar and closes on Close', async () => {
    const p = shell.page;
    await p.locator('.units-btn').click();
    await p.locator('.dialog button', { hasText: 'Inch (in)' }).click();
    expect(await p.locator('.units-btn').innerText()).toBe('in');
    await p.locator('.dialog button', { hasText: 'Millimetre (mm)' }).click();
    await p.locator('.dialog button', { hasText: 'Close' }).click();
    expect(await p.locator('.dialog').count()).toBe(0);
    expect(await p.locator('.units-btn').innerText()).toBe('mm');
  });

  it('the theme option turns the interface light, and "Follow system" follows the system preference', async () => {
    const p = shell.page;
    const theme = () => p.evaluate(() => document.documentElement.dataset.theme);
    const bg = () => p.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await theme()).toBe('dark');
    await p.locator('.ribbon-tab', { hasText: 'Tools' }).click();
    await p.locator('[data-label="Application Options"]').click();
    await p.locator('.dialog button', { hasText: 'Light' }).click();
    expect(await theme()).toBe('light');
    expect(await bg()).toBe('rgb(243, 243, 246)');
    await p.emulateMedia({ colorScheme: 'dark' });
    await p.locator('.dialog button', { hasText: 'Follow system' }).click();
    expect(await theme()).toBe('dark');
    await p.emulateMedia({ colorScheme: 'light' });
    await until(async () => (await theme()) === 'light', 'the system preference to apply');
    await p.locator('.backdrop').click({ position: { x: 5, y: 5 } });
    expect(await p.locator('.dialog').count()).toBe(0);
    await p.emulateMedia({ colorScheme: 'dark' });
    await until(async () => (await theme()) === 'dark', 'the dark preference');
  });

  it('the new-design dialog remembers the unit of the last Create', async () => {
    const p = shell.page;
    await p.locator('button[title="New design (Ctrl+N)"]').click();
    expect(await p.locator('.dialog h2').innerText()).toBe('What do you want to design?');
    expect(await p.locator('.kind.on').innerText()).toBe('Part Design');
    await p.locator('.dialog button', { hasText: 'Inch (in)' }).click();
    await p.locator('.dialog input.field').fill('Bracket');
    // the new design opens in a tab of its own, beside the open part
    await p.locator('.dialog button', { hasText: 'Create' }).click();
    expect(await p.evaluate(() => localStorage.getItem('korvel.newUnits'))).toBe('in');
    expect(await p.locator('.doc-tab .name').allInnerTexts()).toEqual(['Part1', 'Bracket']);
    expect(await p.locator('.doc-tab.active .name').innerText()).toBe('Bracket');
    expect(await p.locator('.units-btn').innerText()).toBe('in');
    await p.keyboard.press('Control+n');
    expect(await p.locator('.dialog .seg button.on').innerText()).toBe('Inch (in)');
    await p.keyboard.press('Escape');
    expect(await p.locator('.dialog').count()).toBe(0);
  });
});

describe('tool tips', () => {
  it('every tool-tip picture that exists is a JPEG of the pictures size, and no other file lies in tips/', async () => {
    // the pictures every environment names with its tools
    const uninstall = installShellEnvironments();
    const listed = tipPicturePaths();
    uninstall();
    let dir: string[];
    try {
      dir = readdirSync(resolve(__dirname, '../public/tips')).map((f) => `tips/${f}`);
    } catch {
      dir = [];
    }
    expect(dir.filter((f) => !listed.includes(f))).toEqual([]);
    const sizes: string[] = [];
    for (const file of listed) {
      const res = await shell.page.request.get(`${shell.base}${file}`);
      if (res.status() === 404) {
        expect(dir).not.toContain(file);
        continue;
      }
      expect(res.status(), file).toBe(200);
      const size = jpegSize(new Uint8Array(await res.body()));
      sizes.push(size ? `${size.width}x${size.height}` : `${file}: not a JPEG`);
    }
    expect(sizes.filter((s) => s !== `${TIP_SIZE.width}x${TIP_SIZE.height}`)).toEqual([]);
    expect(sizes.length).toBe(dir.length);
  });

  it.each([
    ['Extrude', '3D Model', 'Pushes a closed sketch profile straight out into a solid - or cuts it into one.'],
    ['Project Geometry', 'Sketch', 'Copies model edges or other sketches into this sketch, linked to them.'],
  ])('hovering %s opens its card with texts and picture places but no broken image', async (label, tab, what) => {
    const p = shell.page;
    await p.locator('.ribbon-tab', { hasText: tab }).click();
    await p.locator(`[data-label="${label}"]`).hover();
    const card = p.locator('.tip-card');
    await card.waitFor();
    expect(await card.locator('.tip-head').innerText()).toContain(label);
    expect(await card.locator('.tip-what').innerText()).toBe(what);
    expect(await card.locator('.tip-cap').allInnerTexts()).toEqual(['Before', 'After']);
    await until(
      () => card.evaluate((c) => [...c.querySelectorAll('img')].every((i) => i.complete)),
      'the pictures to load or fail',
    );
    const broken = await card.evaluate(
      (c) => [...c.querySelectorAll('img')].filter((i) => i.naturalWidth === 0).length,
    );
    expect(broken).toBe(0);
    const left = (await card.boundingBox())!.x;
    expect(left).toBeCloseTo((await p.locator(`[data-label="${label}"]`).boundingBox())!.x, 0);
    await p.mouse.move(700, 500);
    await until(async () => (await card.count()) === 0, 'the card to close');
  });

  // a "Section" card stayed under the ribbon after its drawing tab went away
  it('the Section card closes when the drawing under it closes and when the button is pressed', async () => {
    const p = shell.page;
    const card = p.locator('.tip-card');
    const hoverSection = async () => {
      await p.locator('.ribbon-tab', { hasText: 'Environments' }).click();
      await p.locator('[data-label="Drawing"]').click();
      await p.locator('[data-label="Section"]').hover();
      await card.waitFor();
      expect(await card.locator('.tip-head').innerText()).toContain('Section');
    };
    const leaveDrawing = async () => {
      await p.evaluate(() => window.__korvelStore!.getState().setEnv('model'));
      await until(async () => (await p.locator('[data-label="Section"]').count()) === 0, 'the drawing to close');
    };
    await hoverSection();
    await leaveDrawing();
    await new Promise((r) => setTimeout(r, 800));
    expect(await card.count()).toBe(0);
    await hoverSection();
    await p.mouse.down();
    await p.mouse.up();
    await new Promise((r) => setTimeout(r, 800));
    expect(await card.count()).toBe(0);
    await p.keyboard.press('Escape');
    await leaveDrawing();
  });
});
