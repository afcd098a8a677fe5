// The mesh environment in Debian's chromium against `korvel --serve`: a scan imported through the Mesh tab,
// repaired and reduced, exported as binary STL, and a small closed mesh turned into a solid by the core.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { meshStats, toStl, transform } from '../src/mesh/ops';
import { cube, sphere } from '../src/mesh/ops/testMeshes';
import { glb } from '../src/mesh/import/testFiles';
import { readPng } from './png';
import { openShell, statusTexts, until, type Shell } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;
// admesh's example: a text STL written in capitals by another program (Debian's admesh package)
const BLOCK = '/usr/share/doc/admesh/examples/block.stl';
// OpenCASCADE's sample scan (Debian's occt-misc): holes, cracks, triangles wound both ways
const VIDEO_PART = '/usr/share/opencascade/data/stl/video_part.stl';

interface Shown {
  message: string | null;
  features: { type: string; name: string }[];
  failed: string[];
  bodies: number[];
  rebuilding: boolean;
  env: string;
}

describe('the mesh environment', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-mesh-'));
  const scan = join(dir, 'scan.stl');
  const exported = join(dir, 'reduced.stl');
  const box = join(dir, 'box.stl');
  const glbCube = join(dir, 'cube.glb');
  const pair = join(dir, 'pair.stl');
  let shell: Shell;
  let page: Page;

  // a scan: a sphere as an STL soup, with a far speck of noise (one triangle) that the import's repair removes
  const ball = sphere(20, 64, 33);
  const base = ball.positions.length / 3;
  const scanMesh = {
    positions: Float32Array.from([...ball.positions, 200, 0, 0, 201, 0, 0, 200, 1, 0]),
    indices: Uint32Array.from([...ball.indices, base, base + 1, base + 2]),
  };
  const scanTriangles = meshStats(scanMesh).triangles;

  const shown = () =>
    page.evaluate((): Shown => {
      const s = window.__korvelStore!.getState();
      return {
        message: s.message?.text ?? null,
        features: s.features.map((f) => ({ type: f.type, name: f.name })),
        failed: (s.result?.features ?? []).filter((f) => !f.ok).map((f) => `${f.id}: ${f.error}`),
        bodies: (s.result?.bodies ?? []).map((b) => b.volume),
        rebuilding: s.rebuilding,
        env: s.env,
      };
    });
  let toasts: Awaited<ReturnType<typeof statusTexts>>;
  const toastFor = (pattern: RegExp, what: string) => toasts.next(pattern, what);
  const press = (label: string) => page.locator(`.ribbon button[data-label="${label}"]`).click();
  const shot = async (name: string) => {
    if (SHOTS) await page.screenshot({ path: join(SHOTS, `mesh-${name}.png`) });
  };

  beforeAll(async () => {
    writeFileSync(scan, toStl(scanMesh));
    const big = transform(cube(), ([x, y, z]) => [x * 20, y * 20, z * 20]);
    writeFileSync(box, toStl(big));
    writeFileSync(glbCube, glb([{ mesh: transform(cube(), ([x, y, z]) => [x * 30 + 60, y * 30, z * 30]) }]));
    const apart = transform(big, ([x, y, z]) => [x + 50, y, z]);
    const n = big.positions.length / 3;
    writeFileSync(
      pair,
      toStl({
        positions: Float32Array.from([...big.positions, ...apart.positions]),
        indices: Uint32Array.from([...big.indices, ...Array.from(apart.indices, (i) => i + n)]),
      }),
    );
    // the dialogs in the order the test asks them: import, export, import, import, import, then the imports of
    // the sample files, each only where its package put it (its test is skipped otherwise)
    const samples = [BLOCK, VIDEO_PART].filter((f) => existsSync(f));
    shell = await openShell(undefined, [scan, exported, box, glbCube, pair, ...samples]);
    page = shell.page;
    await page.waitForFunction(() => window.__korvelStore !== undefined);
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('mesh'));
    toasts = await statusTexts(page);
  });

  afterAll(async () => {
    await shell?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('imports an STL, repairs and reduces it, and exports it as binary STL', async () => {
    expect((await shown()).env).toBe('mesh');
    await press('Import Mesh');
    const imported = await toastFor(/^scan\.stl: /, 'the import');
    // the import repairs as it reads: the speck of noise is gone already
    expect(imported).toBe(`scan.stl: ${(scanTriangles - 1).toLocaleString('en')} triangles, 0 hole(s)`);
    // the mesh panel's title counts it, and the browser lists it
    expect(await page.getByText('1 mesh', { exact: true }).count()).toBe(1);
    expect(await page.locator('[data-folder="Mesh Bodies"] .tree-row').allInnerTexts()).toEqual(['scan.stl']);
    await shot('1-imported');

    await press('Repair');
    expect(await toastFor(/^Repaired: /, 'the repair')).toBe('Repaired: 0 bad/noise triangles removed, 0 hole(s) left');

    await press('Reduce');
    const reduced = Number((await toastFor(/^Reduced to /, 'the reduction')).replace(/\D/g, ''));
    expect(reduced).toBeGreaterThan(100);
    expect(reduced).toBeLessThan((scanTriangles - 1) * 0.6);
    await shot('2-reduced');

    await press('Export STL');
    await toastFor(/^STL saved$/, 'the export');
    expect(existsSync(exported)).toBe(true);
    const bytes = readFileSync(exported);
    expect(bytes.readUInt32LE(80)).toBe(reduced);
    expect(bytes.length).toBe(84 + 50 * reduced);
  });

  it('turns a small closed mesh into a solid body', async () => {
    await press('Import Mesh');
    expect(await toastFor(/^box\.stl: /, 'the second import')).toBe('box.stl: 12 triangles, 0 hole(s)');
    expect(await page.locator('[data-folder="Mesh Bodies"] .tree-row').allInnerTexts()).toEqual([
      'scan.stl',
      'box.stl',
    ]);
    await press('Mesh to Solid');
    await toastFor(/^Mesh converted to a solid body/, 'the conversion');
    expect((await shown()).features).toEqual([{ type: 'meshSolid', name: 'box.stl solid' }]);
    await until(async () => {
      const s = await shown();
      return !s.rebuilding && s.bodies.length === 1;
    }, 'the rebuild of the solid');
    expect((await shown()).bodies[0]).toBeCloseTo(8000, 3);
    await shot('3-solid');
  });

  it('shades a low-poly GLB cube flat on each face, sharp at its edges', async () => {
    await press('Import Mesh');
    expect(await toastFor(/^cube\.glb: /, 'the GLB import')).toBe('cube.glb: 12 triangles, 0 hole(s)');
    await page.evaluate(() => window.__korvelStore!.getState().requestView('fit'));
    // the fit's flight is over by the first frame past its length: one drawn after the wait, so that the pixels
    // below are read from the fitted camera however late a busy page draws
    await page.waitForTimeout(800);
    await page.evaluate(() => window.__korvelNextFrame!());
    await shot('4-glb-cube');
    // the cube's top face (y = 30, x from 60 to 90) is one flat colour: smooth normals across its edges would
    // shade it from corner to corner
    const canvas = page.locator('.viewport-canvas canvas').first();
    const box = (await canvas.boundingBox())!;
    const img = readPng(await canvas.screenshot());
    const k = img.width / box.width;
    const samples: number[][] = [];
    for (const p of [
      [64, 30, 4],
      [86, 30, 4],
      [64, 30, 26],
      [86, 30, 26],
      [75, 30, 15],
    ]) {
      const at = await page.evaluate((q) => window.__korvelScenePixel!(q as [number, number, number]), p);
      expect(at).not.toBeNull();
      const i = (Math.round((at!.y - box.y) * k) * img.width + Math.round((at!.x - box.x) * k)) * img.channels;
      samples.push([img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]]);
    }
    const spread = [0, 1, 2].map((c) => Math.max(...samples.map((s) => s[c])) - Math.min(...samples.map((s) => s[c])));
    expect(Math.max(...spread)).toBeLessThan(14);
  });

  it('says that only the first of several separate pieces became the solid', async () => {
    await press('Import Mesh');
    await toastFor(/^pair\.stl: /, 'the third import');
    await press('Mesh to Solid');
    expect(await toastFor(/^pair\.stl solid: /, 'the warning')).toBe(
      'pair.stl solid: converted the first of 2 separate pieces',
    );
    expect((await shown()).bodies[1]).toBeCloseTo(8000, 3);
    const row = page.locator('.tree-row', { hasText: 'pair.stl solid' });
    expect(await row.getAttribute('title')).toBe('converted the first of 2 separate pieces');
    expect(await row.locator('.mark').count()).toBe(1);
    await shot('4-first-piece');
  });

  // Mended fault: a text STL in capitals was taken for binary and refused ("Array buffer allocation failed").
  it.skipIf(!existsSync(BLOCK))("imports admesh's block.stl, a text STL in capitals", async () => {
    await press('Import Mesh');
    expect(await toastFor(/^block\.stl: /, 'the block')).toBe('block.stl: 12 triangles, 0 hole(s)');
  });

  // Mended fault: Repair and Fill Holes left the scan's cracks closed by fans of triangles without area, so Mesh
  // to Solid sewed its 9,918 triangles for over a minute and then ran out of time. Now Fill Holes zips the
  // cracks, and the core builds the solid from the mesh's own topology in a second or two.
  it.skipIf(!existsSync(VIDEO_PART))(
    "makes a solid of OpenCASCADE's scan video_part.stl after Repair and Fill Holes",
    async () => {
      await press('Import Mesh');
      await toastFor(/^video_part\.stl: /, 'the scan');
      await press('Repair');
      await toastFor(/^Repaired: /, 'the repair');
      await press('Fill Holes');
      expect(await toastFor(/^Filled /, 'filling the holes')).toMatch(/^Filled \d+ hole\(s\)$/);
      const before = (await shown()).bodies.length;
      await press('Mesh to Solid');
      await toastFor(/^Mesh converted to a solid body/, 'the conversion');
      await until(
        async () => {
          const s = await shown();
          return !s.rebuilding && (s.bodies.length > before || s.failed.length > 0);
        },
        'the rebuild of the scan',
        1200,
      );
      const s = await shown();
      expect(s.failed).toEqual([]);
      expect(s.bodies).toHaveLength(before + 1);
      // the closed scan's own volume (its triangles' Σ a · (b × c) / 6)
      expect(s.bodies[before] / 2_788_174).toBeCloseTo(1, 4);
      await shot('5-scan-solid');
    },
  );
});
