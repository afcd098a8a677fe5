// Drags that link no WebGL program after their first frame, in Debian's chromium against `korvel --serve`: a
// form face moved by its arrow, a sketch point, a work plane by its face, a jointed part of an assembly and
// the assembly's move manipulator. Every program a drag needs is there after its first frame; a drawing that
// disposed and made its materials anew on each move would link programs again and again.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { V3 } from '../src/model/types';
import { SketchBuilder } from '../src/sketch/builder';
import { BOX_PART } from './boxPart';
import { hingeFileText } from './hinge';
import { countPrograms, displayFrames, linkedPrograms } from './programs';
import { openShell, until, type Shell } from './shellHarness';
import { sketchPixel } from './sketchPage';

type Pt = { x: number; y: number };

const dir = mkdtempSync(join(tmpdir(), 'korvel-drag-'));
const asmPath = join(dir, 'hinge.korasm');
let shell: Shell;

beforeAll(async () => {
  writeFileSync(asmPath, hingeFileText());
  shell = await openShell({ width: 1500, height: 940 }, [asmPath]);
  await countPrograms(shell.page);
}, 240_000);

afterAll(async () => {
  await shell?.close();
  rmSync(dir, { recursive: true, force: true });
});

const scenePixel = (p: V3) => shell.page.evaluate((q) => window.__korvelScenePixel!(q)!, p);

/** The unit screen direction from the pixel of one model point to another's. */
async function screenDir(from: V3, to: V3): Promise<{ c: Pt; dir: Pt }> {
  const c = await scenePixel(from);
  const q = await scenePixel(to);
  const len = Math.hypot(q.x - c.x, q.y - c.y);
  return { c, dir: { x: (q.x - c.x) / len, y: (q.y - c.y) / len } };
}

const state = <T>(read: string): Promise<T> =>
  shell.page.evaluate(
    (code) => new Function('s', `return (${code})`)(window.__korvelStore!.getState()),
    read,
  ) as Promise<T>;

/**
 * Presses at `from` and moves ten steps along `step`, a frame drawn after each, then lets go. The drag's first
 * frame is the one after the first step that passes the click tolerance (a few pixels); answers the programs
 * linked in each later move, which must all be none.
 */
async function dragLinks(from: Pt, step: Pt, moves = 10): Promise<number[]> {
  const { page } = shell;
  await page.mouse.move(from.x, from.y);
  await displayFrames(page);
  await page.mouse.down();
  const to = (k: number) => page.mouse.move(from.x + step.x * k, from.y + step.y * k);
  // two steps, so that the press has become a drag whatever its tolerance
  await to(1);
  await displayFrames(page);
  await to(2);
  await displayFrames(page);
  await displayFrames(page);
  const links: number[] = [];
  let before = await linkedPrograms(page);
  for (let k = 3; k <= moves; k++) {
    await to(k);
    await displayFrames(page);
    const now = await linkedPrograms(page);
    links.push(now - before);
    before = now;
  }
  await page.mouse.up();
  await displayFrames(page);
  return links;
}

const NONE = [0, 0, 0, 0, 0, 0, 0, 0];

describe('drags link no program after their first frame', () => {
  it('a form face moved by its arrow', async () => {
    const { page } = shell;
    const button = (text: string) => page.locator('.form-panel .dialog-buttons button', { hasText: text });
    await page.locator('.ribbon button', { hasText: 'Create Form' }).first().click();
    await until(async () => (await page.locator('.form-panel .dialog-title').textContent()) === 'Box', 'the box panel');
    await button('OK').click();
    await until(
      async () => (await page.locator('.form-panel .dialog-title').textContent()) === 'Edit Form',
      'Edit Form',
    );
    // picked in the box display, where a click lands on the face it is drawn over; dragged in the smooth one
    await page.keyboard.press('Alt+1');
    await displayFrames(page);
    const quad = await scenePixel([10, 20, 10]);
    await page.mouse.click(quad.x, quad.y);
    await until(async () => (await page.locator('.form-panel').textContent())!.includes('Selection: 1 face'), 'a face');
    await page.keyboard.press('Alt+3');
    await displayFrames(page);
    // the manipulator's up arrow: 115 px a unit from the face's middle
    const { c, dir } = await screenDir([10, 20, 10], [10, 21, 10]);
    const grab = { x: c.x + dir.x * 115 * 0.85, y: c.y + dir.y * 115 * 0.85 };
    const before = await page.locator('.form-panel input[aria-label="Y"]').inputValue();
    expect(await dragLinks(grab, { x: dir.x * 3, y: dir.y * 3 })).toEqual(NONE);
    // the drag did move the face
    expect(await page.locator('.form-panel input[aria-label="Y"]').inputValue()).not.toBe(before);
    await button('Cancel').click();
    await until(() => state<boolean>("s.env === 'model'"), 'the form closed');
  });

  it('a sketch point', async () => {
    const { page } = shell;
    await page.evaluate(() =>
      window
        .__korvelStore!.getState()
        .loadDocument({ format: 'korvel', version: 1, name: 'Sketch', units: 'mm', features: [] }, null),
    );
    const b = new SketchBuilder();
    b.rect(0, 0, 40, 20);
    await page.evaluate((sk) => {
      const s = window.__korvelStore!.getState();
      s.startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
      window.__korvelStore!.getState().setSketch(sk as never);
    }, b.sk);
    const corner = await sketchPixel(page, 40, 20);
    const before = JSON.stringify((await state<{ points: unknown[] }>('s.sketch')).points);
    expect(await dragLinks(corner, { x: 4, y: -3 })).toEqual(NONE);
    expect(JSON.stringify((await state<{ points: unknown[] }>('s.sketch')).points)).not.toBe(before);
    await page.evaluate(() => window.__korvelStore!.getState().finishSketch());
  });

  it('a work plane dragged by its face', async () => {
    const { page } = shell;
    await page.evaluate((d) => window.__korvelStore!.getState().loadDocument(d as never, null), BOX_PART);
    await until(() => state<boolean>('!s.rebuilding && s.meshes.length === 1'), 'the box rebuilt', 600);
    await page.evaluate(() => window.__korvelStore!.getState().requestView('fit'));
    // the fit's flight is over by the first frame past its length: one drawn after the wait, so that the pixel
    // below is read from the fitted camera however late a busy page draws
    await page.waitForTimeout(500);
    await displayFrames(page);
    await page.evaluate(() => window.__korvelStore!.getState().startCommand('workPlane'));
    const top = await scenePixel([20, 10, -10]);
    expect(await dragLinks(top, { x: 0, y: -6 })).toEqual(NONE);
    expect(await state<number>('s.command.draft.offset')).toBeGreaterThan(0);
    await page.evaluate(() => window.__korvelStore!.getState().cancelCommand());
  });

  describe('in an assembly', () => {
    const asm = <T>(read: string): Promise<T> =>
      shell.page.evaluate(
        (code) => new Function('a', `return (${code})`)(window.__korvelAsm!.getState()),
        read,
      ) as Promise<T>;

    beforeAll(async () => {
      const { page } = shell;
      await page.locator('.topbar .tabs > button[title^="New design"]').click();
      await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
      await page.keyboard.press('Control+o');
      await until(
        () =>
          asm<boolean>('a.doc?.occurrences.length === 3 && Object.values(a.results).filter((r) => r.res).length === 2'),
        'the assembly opened and built',
        1200,
      );
      await until(() => state<boolean>('s.meshes.length === 3'), 'the assembly composed');
      // the view's fit after the open, its flight ended by a frame drawn after the wait
      await page.waitForTimeout(800);
      await displayFrames(page);
    });

    it('a part turning on its joint', async () => {
      // the block stands on the plate, turning about the plate's middle (30, 20): grabbed near a corner of its top
      const b = await state<number[]>('s.result.bodies[1].bbox');
      const grab = await scenePixel([b[3] - 2, b[4] - 2, b[5]]);
      const angle = () => asm<number>('a.doc.joints[0].values[0]');
      expect(await angle()).toBe(0);
      expect(await dragLinks(grab, { x: 6, y: 3 })).toEqual(NONE);
      expect(Math.abs(await angle())).toBeGreaterThan(1);
    });

    it("the move manipulator's arrow", async () => {
      const { page } = shell;
      // the free block: x 80 … 100, y 0 … 20, z 0 … 30; a click on its top selects it
      const top = await scenePixel([90, 10, 30]);
      await page.mouse.click(top.x, top.y);
      await until(() => asm<boolean>("a.sel.length === 1 && a.sel[0].id === 'of'"), 'the free block selected');
      await page.locator('.ribbon button', { hasText: 'Move' }).first().click();
      await until(() => asm<boolean>("a.tool?.kind === 'move'"), 'the move command');
      await displayFrames(page);
      // the manipulator stands at the block's middle, its x arrow 95 px a unit long
      const { c, dir } = await screenDir([90, 10, 15], [91, 10, 15]);
      const grab = { x: c.x + dir.x * 95 * 0.7, y: c.y + dir.y * 95 * 0.7 };
      const x = () => asm<number>("a.doc.occurrences.find((o) => o.id === 'of').T[12]");
      expect(await x()).toBe(80);
      expect(await dragLinks(grab, { x: dir.x * 4, y: dir.y * 4 })).toEqual(NONE);
      expect(await x()).toBeGreaterThan(81);
    });
  });
});
