// The 3D scene in Debian's chromium: a part rebuilt by `korvel --serve` is drawn and framed where the camera
// says, a picked face shows in the selection colour, what a sketch tool would take shows in the hover colour,
// every visual style draws differently and the view cube turns the view.
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openScenePage, startKorvel, type ScenePage } from '../scripts/scenePage.mjs';
import { readPng, type Image } from './png';

type V3 = [number, number, number];

/** A 60 × 40 × 20 mm block with a 10 mm hole through it, as a kernel document. */
function blockDocument() {
  const plane = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] };
  const rect = [
    [0, 0],
    [60, 0],
    [60, 40],
    [0, 40],
  ];
  const outer = rect.map((a, i) => ({ k: 'line', a, b: rect[(i + 1) % 4] }));
  return {
    features: [
      {
        id: 's1',
        type: 'sketch',
        plane,
        geom: [],
        regions: [{ loops: [outer, [{ k: 'circle', c: [30, 20], r: 5 }]] }],
      },
      { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: 20 },
    ],
  };
}

const BACKGROUND = [0x1b, 0x1b, 0x20];

function pixel(img: Image, x: number, y: number): number[] {
  const i = (Math.round(y) * img.width + Math.round(x)) * img.channels;
  return [...img.pixels.subarray(i, i + 3)];
}

const isBackground = (p: number[]) => p.every((c, k) => Math.abs(c - BACKGROUND[k]) <= 2);

describe('3D scene in chromium', () => {
  let sp: ScenePage;
  let page: Page;
  const shot = async () => readPng(await page.screenshot({ clip: { x: 0, y: 0, width: 800, height: 600 } }));

  beforeAll(async () => {
    const korvel = await startKorvel();
    try {
      const part = await korvel.rebuild(blockDocument());
      sp = await openScenePage({ entry: join(__dirname, 'scene/page.ts'), files: { 'part.krb': part } });
    } finally {
      korvel.close();
    }
    page = sp.page;
  }, 240_000);

  afterAll(async () => {
    await sp?.close();
  });

  it('draws the rebuilt part framed in the middle of the view, its silhouette where the camera projects it', async () => {
    const loaded = await page.evaluate(() => window.scenePage.load('part.krb'));
    expect(loaded.bodies).toBe(1);
    expect(loaded.box).toEqual({ min: [0, 0, 0], max: [60, 40, 20] });
    const corners: V3[] = [];
    for (const x of [0, 60]) for (const y of [0, 40]) for (const z of [0, 20]) corners.push([x, y, z]);
    const screen = await page.evaluate((c) => window.scenePage.project(c), corners);
    const xs = screen.map((p) => p.x);
    const ys = screen.map((p) => p.y);
    const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    // framed: the part fills a good share of the view and sits in its middle
    expect(x1 - x0).toBeGreaterThan(200);
    expect(Math.abs((x0 + x1) / 2 - 400)).toBeLessThan(40);
    expect(Math.abs((y0 + y1) / 2 - 300)).toBeLessThan(40);
    const img = await shot();
    expect(new Set(Array.from({ length: 50 }, (_, i) => pixel(img, 200 + i * 8, 300).join())).size).toBeGreaterThan(2);
    // painted inside the projected part (a point between the top face's corners), background well outside it
    const top = await page.evaluate((c) => window.scenePage.project(c), [[15, 40, 5] as V3, [45, 20, 20] as V3]);
    for (const p of top) expect(isBackground(pixel(img, p.x, p.y))).toBe(false);
    for (const [x, y] of [
      [x0 - 30, (y0 + y1) / 2],
      [x1 + 30, (y0 + y1) / 2],
      [(x0 + x1) / 2, y0 - 30],
      [(x0 + x1) / 2, y1 + 30],
    ])
      expect(isBackground(pixel(img, x, y))).toBe(true);
  });

  it('a face picked at the centre of the top face is that face, and its highlight shows in the selection colour', async () => {
    await page.evaluate(() => window.scenePage.style('shaded'));
    const [p] = await page.evaluate((c) => window.scenePage.project(c), [[15, 40, 10] as V3]);
    const before = pixel(await shot(), p.x, p.y);
    const hit = await page.evaluate(([x, y]) => window.scenePage.pick(x, y, { faces: true, edges: true }), [p.x, p.y]);
    expect(hit).toMatchObject({ kind: 'face', body: 0, label: 'plane' });
    expect(hit!.point[1]).toBeCloseTo(40, 3);
    expect(hit!.normal!.map((c) => c + 0)).toEqual([0, 1, 0]);
    await page.evaluate((h) => window.scenePage.highlight([{ kind: 'face', body: 0, index: h.index! }]), hit!);
    const after = pixel(await shot(), p.x, p.y);
    // the selection colour 0x6e5bf4 is mixed over the face: blue rises most, then red, green least
    expect(after).not.toEqual(before);
    expect(after[2]).toBeGreaterThan(after[1] + 40);
    // a point on another face is left as it was
    const [q] = await page.evaluate((c) => window.scenePage.project(c), [[59.9, 20, 10] as V3]);
    const img = await shot();
    expect(after[2] - pixel(img, q.x, q.y)[2]).toBeGreaterThan(20);
    await page.evaluate(() => window.scenePage.highlight([]));
  });

  it("a tool's hovered face, segment and point show in the hover colour over the selection, which stays when they go", async () => {
    const [a, b] = await page.evaluate((c) => window.scenePage.project(c), [
      [15, 40, 10],
      [59.9, 20, 10],
    ] as V3[]);
    const pick = (p: { x: number; y: number }) =>
      page.evaluate(([x, y]) => window.scenePage.pick(x, y, { faces: true }), [p.x, p.y]);
    const [fa, fb] = [(await pick(a))!, (await pick(b))!];
    expect(fa.index).not.toBe(fb.index);
    const bare = await shot();
    await page.evaluate((i) => window.scenePage.highlight([{ kind: 'face', body: 0, index: i }]), fa.index!);
    const selected = pixel(await shot(), a.x, a.y);
    await page.evaluate((i) => window.scenePage.toolHover({ kind: 'face', body: 0, index: i }), fb.index!);
    let img = await shot();
    // the hover colour 0xa497ff mixed over the face: blue rises most; the selected face is left as it was
    const lit = pixel(img, b.x, b.y);
    expect(lit[2] - pixel(bare, b.x, b.y)[2]).toBeGreaterThan(20);
    expect(lit[2]).toBeGreaterThan(lit[1] + 30);
    expect(pixel(img, a.x, a.y)).toEqual(selected);
    expect(await page.evaluate(() => window.scenePage.highlights())).toEqual(['Mesh']);
    await page.evaluate(() => window.scenePage.toolHover(null));
    img = await shot();
    expect(pixel(img, b.x, b.y)).toEqual(pixel(bare, b.x, b.y));
    expect(pixel(img, a.x, a.y)).toEqual(selected);
    // a 3D-sketch segment and point are drawn over the part, in the hover colour itself
    const ends: V3[] = [
      [0, 0, 20],
      [60, 40, 20],
    ];
    for (const item of [
      { kind: 'segment' as const, a: ends[0], b: ends[1] },
      { kind: 'vertex' as const, p: [30, 20, 20] as V3 },
    ]) {
      await page.evaluate((x) => window.scenePage.toolHover(x), item);
      const [m] = await page.evaluate((c) => window.scenePage.project(c), [[30, 20, 20]] as V3[]);
      const c = pixel(await shot(), m.x, m.y);
      [0xa4, 0x97, 0xff].forEach((v, k) => expect(Math.abs(c[k] - v)).toBeLessThanOrEqual(12));
      expect(await page.evaluate(() => window.scenePage.highlights())).toEqual([
        'Mesh',
        item.kind === 'segment' ? 'LineSegments2' : 'Points',
      ]);
    }
    await page.evaluate(() => window.scenePage.toolHover(null));
    expect(await page.evaluate(() => window.scenePage.highlights())).toEqual(['Mesh']);
    await page.evaluate(() => window.scenePage.highlight([]));
    expect(await page.evaluate(() => window.scenePage.highlights())).toEqual([]);
  });

  it('draws each of the six visual styles differently', async () => {
    const hashes = new Map<string, string>();
    for (const style of ['shaded', 'shadedHidden', 'shadedEdges', 'wireframe', 'wireHidden', 'wireVisible'] as const) {
      await page.evaluate((s) => window.scenePage.style(s), style);
      const png = await page.screenshot({ clip: { x: 0, y: 0, width: 800, height: 600 } });
      hashes.set(style, createHash('sha1').update(readPng(png).pixels).digest('hex'));
    }
    expect(new Set(hashes.values()).size).toBe(6);
    await page.evaluate(() => window.scenePage.style('shadedEdges'));
  });

  it('the view cube names the face, edge or corner under the pointer, and turns the view there', async () => {
    await page.evaluate(() => window.scenePage.view('front'));
    // the cube's square: 104 px at 10 px from the top-right corner of the 800 px wide host
    const cx = 800 - 10 - 52;
    const cy = 10 + 52;
    const face = await page.evaluate(([x, y]) => window.scenePage.cubePick(x, y), [cx, cy]);
    expect(face).toEqual([0, 0, 1]);
    const edge = await page.evaluate(([x, y]) => window.scenePage.cubePick(x, y), [cx + 26, cy]);
    expect(edge).toEqual([1, 0, 1]);
    const corner = await page.evaluate(([x, y]) => window.scenePage.cubePick(x, y), [cx + 26, cy - 26]);
    expect(corner).toEqual([1, 1, 1]);
    expect(await page.evaluate(([x, y]) => window.scenePage.cubePick(x, y), [cx - 80, cy])).toBeNull();
    const beforeTurn = await shot();
    await page.evaluate((d) => window.scenePage.view('custom', d as V3), corner);
    const cam = await page.evaluate(() => window.scenePage.camera());
    for (const c of cam.dir) expect(c).toBeCloseTo(1 / Math.sqrt(3), 6);
    expect(
      createHash('sha1')
        .update((await shot()).pixels)
        .digest('hex'),
    ).not.toBe(createHash('sha1').update(beforeTurn.pixels).digest('hex'));
    // dragging the cube orbits about the world's Y axis and keeps the height
    await page.evaluate(() => window.scenePage.orbit(100, 0));
    const turned = await page.evaluate(() => window.scenePage.camera());
    expect(turned.dir[1]).toBeCloseTo(cam.dir[1], 6);
    expect(Math.atan2(turned.dir[0], turned.dir[2]) - Math.atan2(cam.dir[0], cam.dir[2])).toBeCloseTo(-0.8, 3);
  });
});
