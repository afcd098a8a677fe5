// The sketch editor's measurement boxes never take a click meant for the sketch: a stepped shaft's half
// profile drawn by clicks alone at the view's first zoom, and a circle started on the centre of the last one.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';
import { openSketchOf, sketchPixel } from './sketchPage';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

const pixel = (x: number, y: number) => sketchPixel(shell.page, x, y);
const sketchOf = () => openSketchOf(shell.page);

/** Moves to each sketch point and clicks it, in the order given. */
async function clickAt(pts: [number, number][]) {
  const p = shell.page;
  for (const [x, y] of pts) {
    const at = await pixel(x, y);
    await p.mouse.move(at.x, at.y, { steps: 5 });
    await p.mouse.click(at.x, at.y);
  }
}

/** The line segments of the open sketch as sorted pairs of end points. */
async function segments(): Promise<string[]> {
  const sk = (await sketchOf())!;
  const at = (id: string) => {
    const q = sk.points.find((x) => x.id === id)!;
    return `(${+q.x.toFixed(3)},${+q.y.toFixed(3)})`;
  };
  return sk.entities
    .filter((e): e is Extract<typeof e, { kind: 'line' }> => e.kind === 'line')
    .map((l) => [at(l.p1), at(l.p2)].sort().join('-'))
    .sort();
}

describe('measurement boxes in the page', () => {
  it('the measurement boxes lay on the point to click next: a shaft profile drawn by clicks alone', async () => {
    const p = shell.page;
    await p.evaluate(() =>
      window.__korvelStore!.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }),
    );
    await p.keyboard.press('l');
    const profile: [number, number][] = [
      [0, 0],
      [0, 10],
      [40, 10],
      [40, 15],
      [70, 15],
      [70, 20],
      [85, 20],
      [85, 10],
      [110, 10],
      [110, 0],
      [0, 0],
    ];
    await clickAt(profile);
    await p.screenshot({ path: 'build/e2e-sketch-shaft.png' });
    const want = profile
      .slice(1)
      .map((q, i) => [`(${profile[i][0]},${profile[i][1]})`, `(${q[0]},${q[1]})`].sort().join('-'))
      .sort();
    expect(await segments()).toEqual(want);
    await p.keyboard.press('Escape');
    await p.keyboard.press('Escape');
    expect(await p.locator('.dyn-input input:focus').count()).toBe(0);
  });

  it('the tracking boxes covered the origin: a circle concentric with one about the origin started there', async () => {
    const p = shell.page;
    await p.keyboard.press('c');
    await clickAt([
      [0, 0],
      [60, 0],
    ]);
    await until(async () => (await sketchOf())!.entities.some((e) => e.kind === 'circle'), 'the Ø120 circle');
    // the next circle starts at the centre of the last one, where the tracking boxes are anchored
    const o = await pixel(0, 0);
    await p.mouse.move(o.x + 30, o.y + 30, { steps: 3 });
    await p.mouse.move(o.x, o.y, { steps: 5 });
    await until(async () => (await p.locator('.dyn-input').count()) === 2, 'the tracking boxes');
    await p.screenshot({ path: 'build/e2e-sketch-concentric.png' });
    await p.mouse.click(o.x, o.y);
    await clickAt([[20, 0]]);
    await until(
      async () => (await sketchOf())!.entities.filter((e) => e.kind === 'circle').length === 2,
      'the second circle',
    );
    const sk = (await sketchOf())!;
    const circles = sk.entities.filter((e): e is Extract<typeof e, { kind: 'circle' }> => e.kind === 'circle');
    const centres = circles.map((c) => sk.points.find((q) => q.id === c.c)!);
    expect(centres.map((c) => [c.x, c.y])).toEqual([
      [0, 0],
      [0, 0],
    ]);
    expect(circles.map((c) => +(2 * c.r).toFixed(3))).toEqual([120, 40]);
    expect(shell.consoleErrors).toEqual([]);
  });
});
