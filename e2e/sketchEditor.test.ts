// The sketch editor in the program's own page, in Debian's chromium against `korvel --serve`: a rectangle
// drawn by two clicks in the view, dimensioned 40 by 20, the sketch finished and extruded 10 mm, and the
// rebuilt body's volume; typed values; and the block's edge and face lit under Project Geometry.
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

describe('the sketch editor in the page', () => {
  it('draws a rectangle by clicks, dimensions it 40 by 20 with the Dimension tool, finishes, extrudes 10 mm: 8000 mm³', async () => {
    const p = shell.page;
    await p.evaluate(() =>
      window.__korvelStore!.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }),
    );
    await p.keyboard.press('r');
    expect(await p.evaluate(() => window.__korvelStore!.getState().sketchTool)).toBe('rect');
    const a = await pixel(6, 7);
    const b = await pixel(33, 24);
    await p.mouse.move(a.x, a.y);
    await until(async () => (await p.locator('[data-testid="sketch-cursor"]').count()) === 1, 'the cursor readout');
    await p.mouse.click(a.x, a.y);
    await p.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
    await p.mouse.move(b.x, b.y, { steps: 4 });
    // The view draws its boxes and labels on the next animation frame, which a busy machine may give late.
    await until(async () => (await p.locator('.dyn-input').count()) === 2, 'the two measurement boxes');
    await p.mouse.click(b.x, b.y);
    const drawn = await sketchOf();
    const lines = drawn!.entities.filter((e) => e.kind === 'line');
    expect(lines).toHaveLength(4);
    expect(drawn!.constraints.map((c) => c.kind).sort()).toEqual(['horizontal', 'horizontal', 'vertical', 'vertical']);
    await p.screenshot({ path: 'build/e2e-sketch-rect.png' });

    // the Dimension tool: a side, then a click beside it to place its length, then the value
    await p.keyboard.press('d');
    const dimension = async (side: number, away: [number, number], value: string) => {
      const sk = (await sketchOf())!;
      const line = sk.entities.filter((e) => e.kind === 'line')[side] as { p1: string; p2: string };
      const [a, b] = [line.p1, line.p2].map((id) => sk.points.find((q) => q.id === id)!);
      const mid: [number, number] = [(a.x + b.x) / 2, (a.y + b.y) / 2];
      const on = await pixel(...mid);
      const place = await pixel(mid[0] + away[0], mid[1] + away[1]);
      await p.mouse.move(on.x, on.y);
      await p.mouse.click(on.x, on.y);
      await p.mouse.move(place.x, place.y, { steps: 4 });
      await p.mouse.click(place.x, place.y);
      await until(async () => (await p.locator('.dim-input').count()) === 1, 'the dimension value box');
      await p.keyboard.type(value);
      await p.keyboard.press('Enter');
      await until(async () => (await p.locator('.dim-input').count()) === 0, 'the value box to close');
    };
    await dimension(0, [0, -6], '40');
    await dimension(1, [6, 0], '20');
    const dims = (await sketchOf())!.constraints.filter((c) => c.kind === 'distance');
    expect(dims.map((c) => [c.value, c.name])).toEqual([
      [40, 'd0'],
      [20, 'd1'],
    ]);
    // both labels placed, none still following the pointer
    await until(
      async () =>
        (await p.locator('.sk-label.dim:not(.placing)').count()) === 2 &&
        (await p.locator('.sk-label.dim.placing').count()) === 0,
      'the two dimension labels',
    );
    expect(await p.locator('.sk-label.dim').count()).toBe(2);
    await p.screenshot({ path: 'build/e2e-sketch-dims.png' });
    await p.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
    await until(async () => (await p.evaluate(() => window.__korvelStore!.getState().mode)) === 'model', 'model mode');

    await p.keyboard.press('e');
    await until(async () => (await p.locator('.dialog-title').count()) === 1, 'the extrude dialog');
    await p.locator('input[aria-label="Distance"]').fill('10');
    await until(async () => (await p.locator('.dialog-state').innerText()) === 'preview', 'the preview');
    await p.locator('.dialog-buttons button', { hasText: 'OK' }).click();
    await until(
      async () =>
        (await p.evaluate(() => {
          const s = window.__korvelStore!.getState();
          return !s.command && s.features.length === 2 && s.result?.bodies.length === 1;
        })) === true,
      'the rebuilt extrusion',
    );
    const volume = await p.evaluate(() => window.__korvelStore!.getState().result!.bodies[0].volume);
    expect(volume).toBeCloseTo(8000, 6);
    expect(shell.consoleErrors).toEqual([]);
  });

  it('takes typed values in its measurement boxes and a point typed as X and Y in its value box', async () => {
    const p = shell.page;
    // below the extruded block, so its edges are not in the plane
    await p.evaluate(() =>
      window.__korvelStore!.getState().startSketch({ origin: [0, 0, -30], xDir: [1, 0, 0], normal: [0, 0, 1] }),
    );
    await p.keyboard.press('c');
    const c = await pixel(10, 10);
    const r = await pixel(14, 11);
    await p.mouse.move(c.x, c.y);
    await p.mouse.click(c.x, c.y);
    await p.mouse.move(r.x, r.y, { steps: 3 });
    await until(async () => (await p.locator('.dyn-input').count()) === 1, 'the diameter box');
    await p.keyboard.type('2*12');
    await p.keyboard.press('Enter');
    await until(async () => ((await sketchOf())?.entities.length ?? 0) === 1, 'the circle');
    const circle = await sketchOf();
    expect(circle!.constraints).toEqual([expect.objectContaining({ kind: 'diameter', value: 24 })]);
    expect(circle!.entities[0]).toMatchObject({ kind: 'circle', r: expect.closeTo(12, 9) });

    await p.keyboard.press('p');
    const far = await pixel(40, 30);
    await p.mouse.move(far.x, far.y);
    await p.keyboard.press('5');
    await until(async () => (await p.locator('.dim-input').count()) === 1, 'the X and Y box');
    expect(await p.evaluate(() => window.__korvelStore!.getState().sketchPrompt?.step)).toBe(
      'Type the x and y  ·  Enter applies',
    );
    await p.keyboard.type('0');
    await p.keyboard.press('Tab');
    await p.keyboard.type('7.5');
    await p.keyboard.press('Enter');
    await until(async () => ((await sketchOf())?.entities.length ?? 0) === 2, 'the typed point');
    const sk = await sketchOf();
    const pt = sk!.entities.find((e) => e.kind === 'point') as { p: string };
    expect(sk!.points.find((q) => q.id === pt.p)).toMatchObject({ x: 50, y: 7.5 });
    expect(await p.locator('.dim-input').count()).toBe(0);
    await p.screenshot({ path: 'build/e2e-sketch-typed.png' });
  });

  it('places by clicks alone the shapes whose measurement box follows the cursor', async () => {
    const p = shell.page;
    await p.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
    await until(async () => (await p.evaluate(() => window.__korvelStore!.getState().mode)) === 'model', 'model mode');
    // the view flies back to where it was before the sketch; the next sketch's view starts after that
    await new Promise((r) => setTimeout(r, 1000));
    await p.evaluate(() =>
      window.__korvelStore!.getState().startSketch({ origin: [0, 0, -60], xDir: [1, 0, 0], normal: [0, 0, 1] }),
    );
    const cases: { tool: string; clicks: [number, number][]; kind: string }[] = [
      {
        tool: 'circle',
        clicks: [
          [10, 10],
          [16, 10],
        ],
        kind: 'circle',
      },
      {
        tool: 'arcCenter',
        clicks: [
          [40, 10],
          [46, 10],
          [40, 16],
        ],
        kind: 'arc',
      },
      {
        tool: 'slot',
        clicks: [
          [10, 30],
          [30, 30],
          [30, 33],
        ],
        kind: 'arc',
      },
      {
        tool: 'rect3',
        clicks: [
          [22, 12],
          [34, 12],
          [34, 17],
        ],
        kind: 'line',
      },
    ];
    for (const c of cases) {
      await p.evaluate((t) => window.__korvelStore!.getState().setSketchTool(t as never), c.tool);
      const before = (await sketchOf())!.entities.filter((e) => e.kind === c.kind).length;
      for (const [x, y] of c.clicks) {
        const at = await pixel(x, y);
        await p.mouse.move(at.x, at.y, { steps: 4 });
        // the click lands on the view, not on a measurement box
        expect(await p.evaluate(([a, b]) => document.elementFromPoint(a, b)?.tagName, [at.x, at.y])).toBe('CANVAS');
        await p.mouse.click(at.x, at.y);
      }
      await until(
        async () => (await sketchOf())!.entities.filter((e) => e.kind === c.kind).length > before,
        `the ${c.tool} placed by clicks`,
      );
    }
  });

  it("lights the block's edge or face under Project Geometry on the body, until the pointer leaves or the tool ends", async () => {
    const p = shell.page;
    await p.evaluate(() => {
      const s = window.__korvelStore!.getState();
      s.finishSketch();
    });
    await until(async () => (await p.evaluate(() => window.__korvelStore!.getState().mode)) === 'model', 'model mode');
    // the block's box from its drawn mesh, and a sketch on its top face
    const box = await p.evaluate(() => {
      const pos = window.__korvelStore!.getState().meshes[0].positions;
      const min = [Infinity, Infinity, Infinity];
      const max = [-Infinity, -Infinity, -Infinity];
      for (let i = 0; i < pos.length; i++) {
        min[i % 3] = Math.min(min[i % 3], pos[i]);
        max[i % 3] = Math.max(max[i % 3], pos[i]);
      }
      return { min, max };
    });
    const top = box.max[2];
    await p.evaluate(
      (z) => window.__korvelStore!.getState().startSketch({ origin: [0, 0, z], xDir: [1, 0, 0], normal: [0, 0, 1] }),
      top,
    );
    await p.evaluate(() => window.__korvelStore!.getState().setSketchTool('project'));
    const lit = () => p.evaluate(() => window.__korvelHighlights!());
    const cx = (box.min[0] + box.max[0]) / 2;
    const cy = (box.min[1] + box.max[1]) / 2;
    const edge = await pixel(cx, box.min[1]);
    const face = await pixel(cx, cy);
    const off = await pixel(box.max[0] + 30, cy);
    const hover = async (at: { x: number; y: number }, kinds: string[], what: string) => {
      await p.mouse.move(at.x + 1, at.y + 1);
      await p.mouse.move(at.x, at.y);
      await until(async () => JSON.stringify(await lit()) === JSON.stringify(kinds), what);
    };
    await hover(edge, ['LineSegments2'], 'the edge lit');
    await p.screenshot({ path: 'build/e2e-project-edge.png' });
    await hover(face, ['Mesh'], 'the face lit');
    await p.screenshot({ path: 'build/e2e-project-face.png' });
    await hover(off, [], 'nothing lit beside the block');
    await hover(edge, ['LineSegments2'], 'the edge lit again');
    // the pointer leaves the view
    await p.mouse.move(2, 2);
    await until(async () => (await lit()).length === 0, 'the light gone with the pointer');
    await hover(edge, ['LineSegments2'], 'the edge lit once more');
    await p.keyboard.press('Escape');
    await until(async () => (await lit()).length === 0, 'the light gone with the tool');
    expect(await p.evaluate(() => window.__korvelStore!.getState().sketchTool)).toBe('select');
    await p.evaluate(() => window.__korvelStore!.getState().setSketchTool('project'));
    await hover(face, ['Mesh'], 'the face lit again');
    await p.evaluate(() => window.__korvelStore!.getState().finishSketch());
    await until(async () => (await lit()).length === 0, 'the light gone with the sketch');
  });

  it('selects with a box dragged on the screen: right to left over a corner takes both sides, left to right nothing', async () => {
    const p = shell.page;
    await p.evaluate(() => {
      if (window.__korvelStore!.getState().mode === 'sketch') window.__korvelStore!.getState().finishSketch();
    });
    await until(async () => (await p.evaluate(() => window.__korvelStore!.getState().mode)) === 'model', 'model mode');
    await p.evaluate(() =>
      window.__korvelStore!.getState().startSketch({ origin: [0, 0, -90], xDir: [1, 0, 0], normal: [0, 0, 1] }),
    );
    await p.keyboard.press('r');
    for (const [x, y] of [
      [0, 0],
      [30, 20],
    ] as const) {
      const at = await pixel(x, y);
      await p.mouse.move(at.x, at.y);
      await p.mouse.click(at.x, at.y);
    }
    await p.keyboard.press('Escape');
    expect(await p.evaluate(() => window.__korvelStore!.getState().sketchTool)).toBe('select');
    const box = async (from: [number, number], to: [number, number]) => {
      const [a, b] = [await pixel(...from), await pixel(...to)];
      await p.mouse.move(a.x, a.y);
      await p.mouse.down();
      await p.mouse.move(b.x, b.y, { steps: 6 });
      if (from[0] > to[0]) expect(await p.locator('.sel-box.crossing').count()).toBe(1);
      await p.mouse.up();
      return p.evaluate(() => window.__korvelStore!.getState().sketchSel);
    };
    const sk = (await sketchOf())!;
    // the two sides meeting at the corner clicked at (30, 20)
    const sides = sk.entities.filter(
      (e) =>
        e.kind === 'line' &&
        [e.p1, e.p2].some((id) => {
          const q = sk.points.find((x) => x.id === id)!;
          return Math.hypot(q.x - 30, q.y - 20) < 1;
        }),
    );
    expect(sides).toHaveLength(2);
    expect((await box([40, 10], [24, 28])).sort()).toEqual(sides.map((e) => e.id).sort());
    expect(await box([24, 10], [40, 28])).toEqual([]);
  });
});
