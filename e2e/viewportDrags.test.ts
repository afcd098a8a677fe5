// The view's drags and previews in Debian's chromium against `korvel --serve`: Zoom All takes in a work point
// beside the part, dragging a face offsets a new sketch's plane or the running work plane with the offset
// by the pointer, and a 3D sketch's next point is previewed where the click puts it.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';
import { readPng } from './png';
import { BOX_PART } from './boxPart';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

type Doc = typeof BOX_PART;

async function load(doc: Doc): Promise<void> {
  const { page } = shell;
  await page.evaluate((d) => window.__korvelStore!.getState().loadDocument(d as never, null), doc);
  await until(
    () =>
      page.evaluate((n) => {
        const s = window.__korvelStore!.getState();
        return !s.rebuilding && s.meshes.length === 1 && s.features.length === n;
      }, doc.features.length),
    'the part rebuilt',
    600,
  );
  // framed on the box alone, as a freshly opened part is
  await page.evaluate(() => window.__korvelStore!.getState().requestView('fit'));
  await frames();
}

const frames = () =>
  shell.page.evaluate(
    () =>
      new Promise<void>((done) =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(), 350))),
      ),
  );

const canvas = async () => (await shell.page.locator('.viewport-canvas').boundingBox())!;

/** A point on the box's top face in the framed view. */
async function topFace(): Promise<{ x: number; y: number }> {
  const box = await canvas();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 - box.height * 0.07 };
}

const state = <T>(read: string): Promise<T> =>
  shell.page.evaluate(
    (code) => new Function('s', `return (${code})`)(window.__korvelStore!.getState()),
    read,
  ) as Promise<T>;

const tip = () => shell.page.locator('.drag-tip').textContent({ timeout: 2000 });
const tipGone = () =>
  shell.page
    .locator('.drag-tip')
    .count()
    .then((n) => n === 0);

beforeEach(async () => {
  await shell.page.keyboard.press('Escape');
  await shell.page.evaluate(() => {
    const s = window.__korvelStore!.getState();
    if (s.command) s.cancelCommand();
    if (s.mode === 'sketch') s.finishSketch();
  });
});

describe('Zoom All', () => {
  it('frames a work point beside the part as well as the part', async () => {
    const withPoint = {
      ...BOX_PART,
      features: [...BOX_PART.features, { id: 'wp', name: 'Point1', type: 'workPoint', point: [300, 0, 0] }],
    } as unknown as Doc;
    await load(BOX_PART);
    await shell.page.evaluate((d) => window.__korvelStore!.getState().loadDocument(d as never, null), withPoint);
    await until(() => state<boolean>('s.features.length === 3 && !s.rebuilding'), 'the point loaded');
    await frames();
    // the point's dot is drawn in the work colour, a warm yellow nothing else on screen has
    const yellow = async () => {
      const img = readPng(await shell.page.locator('.viewport-canvas').screenshot());
      let n = 0;
      for (let i = 0; i < img.width * img.height; i++) {
        const [r, g, b] = img.pixels.subarray(i * img.channels, i * img.channels + 3);
        if (r > 200 && g > 150 && g < 225 && b < 120) n++;
      }
      return n;
    };
    expect(await yellow()).toBe(0);
    await shell.page.evaluate(() => window.__korvelStore!.getState().requestView('fit'));
    await frames();
    expect(await yellow()).toBeGreaterThan(20);
  });
});

describe('dragging a plane', () => {
  it("offsets a new sketch's plane from the pressed face, shows the offset by the pointer, and sketches there", async () => {
    const { page } = shell;
    await load(BOX_PART);
    await page.evaluate(() => window.__korvelStore!.getState().beginSketchPlanePick());
    const at = await topFace();
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(at.x, at.y - i * 9);
    await until(() => state<boolean>("s.command?.kind === 'workPlane' && s.command.draft.offset > 0"), 'the drag');
    const offset = await state<number>('s.command.draft.offset');
    // in millimetre documents the plane moves in 0.5 mm steps
    expect(Number.isInteger(offset * 2)).toBe(true);
    const text = `${Number.isInteger(offset) ? offset : offset.toFixed(1)} mm`;
    await until(async () => (await tip()) === text, `the tip to read ${text}`);
    expect(await page.locator('.mode-banner').textContent()).toContain(`Plane offset ${text}`);
    await page.mouse.up();
    await until(() => state<boolean>("s.mode === 'sketch'"), 'the sketch to open');
    const sketch = await state<{ plane: { origin: number[]; normal: number[] }; attach: Record<string, unknown> }>(
      's.features.find((f) => f.id === s.editSketchId)',
    );
    expect(sketch.plane.normal).toEqual([0, 1, 0]);
    expect(sketch.plane.origin[1]).toBeCloseTo(10 + offset, 6);
    expect(sketch.attach).toMatchObject({ normal: [0, 1, 0], offset });
    expect((sketch.attach.point as number[])[1]).toBeCloseTo(10, 6);
    expect(await state<boolean>('s.command === null')).toBe(true);
    expect(await tipGone()).toBe(true);
  });

  it('drags the running work plane in 0.5 mm steps, with Shift in 0.1 mm steps, and keeps the command', async () => {
    const { page } = shell;
    await load(BOX_PART);
    await page.evaluate(() => window.__korvelStore!.getState().startCommand('workPlane'));
    const at = await topFace();
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    for (let i = 1; i <= 6; i++) await page.mouse.move(at.x, at.y - i * 7);
    await until(() => state<boolean>('s.command.draft.offset > 0'), 'the drag');
    const coarse = await state<{ offset: number; base: { origin: number[]; normal: number[] } }>('s.command.draft');
    expect(coarse.base.normal).toEqual([0, 1, 0]);
    expect(coarse.base.origin[1]).toBeCloseTo(10, 6);
    expect(Number.isInteger(coarse.offset * 2)).toBe(true);
    await page.keyboard.down('Shift');
    const fine: number[] = [];
    for (let i = 1; i <= 12; i++) {
      await page.mouse.move(at.x, at.y - 42 - i * 1.3);
      fine.push(await state<number>('s.command.draft.offset'));
    }
    await page.keyboard.up('Shift');
    expect(fine.every((v) => Math.abs(v * 10 - Math.round(v * 10)) < 1e-6)).toBe(true);
    // some Shift steps land between the half millimetres
    expect(fine.some((v) => !Number.isInteger(v * 2))).toBe(true);
    await page.mouse.up();
    expect(await state<string>('s.command?.kind')).toBe('workPlane');
    expect(await tipGone()).toBe(true);
    expect(shell.consoleErrors).toEqual([]);
  });
});

describe("a 3D sketch's next point", () => {
  it('is previewed by the pointer where the click then puts it', async () => {
    const { page } = shell;
    await load(BOX_PART);
    await page.evaluate(() => window.__korvelStore!.getState().startCommand('sketch3d'));
    const box = await canvas();
    // two spots in open space beside the part
    const a = { x: box.x + box.width * 0.2, y: box.y + box.height * 0.75 };
    const b = { x: box.x + box.width * 0.3, y: box.y + box.height * 0.85 };
    await page.mouse.move(a.x, a.y);
    await until(async () => /^\(.*\) mm$/.test((await tip()) ?? ''), 'the first point tip');
    const first = await tip();
    await page.mouse.click(a.x, a.y);
    await until(() => state<boolean>('s.command.draft.points.length === 1'), 'the first point');
    const p0 = await state<number[]>('s.command.draft.points[0]');
    expect(first).toBe(`(${p0.map((v) => (Object.is(Math.round(v * 10) / 10, -0) ? 0 : v).toFixed(1)).join(', ')}) mm`);
    await page.mouse.move(b.x, b.y);
    await until(async () => /^[\d.]+ mm$/.test((await tip()) ?? ''), 'the distance tip');
    const distance = await tip();
    await page.mouse.click(b.x, b.y);
    await until(() => state<boolean>('s.command.draft.points.length === 2'), 'the second point');
    const p1 = await state<number[]>('s.command.draft.points[1]');
    expect(distance).toBe(`${Math.hypot(p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]).toFixed(1)} mm`);
    expect(shell.consoleErrors).toEqual([]);
  });
});
