// A chamfer on the rim of one of a hole's centres, in Debian's chromium against `korvel --serve`: another centre
// removed in the Hole dialog leaves the chamfer on the same hole's rim (the rim is named by the centre's id, not
// its place in the list), and the saved file holds that pick.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { centresWithNames } from '../src/model/storedPicks';
import type { Feature, HoleFeature, SubRef, V3 } from '../src/model/types';
import { extrudedRectangle } from './parts';
import { Hosts, until } from './shellHarness';

interface Shown {
  failed: string[];
  volumes: number[];
  cog: V3 | null;
  rebuilding: boolean;
  count: number;
  message: string | null;
  chamfer: SubRef | null;
  hole: HoleFeature | null;
}

const shown = (page: Page) =>
  page.evaluate((): Shown => {
    const s = window.__korvelStore!.getState();
    const chamfer = s.features.find((g) => g.id === 'ch') as { edges?: SubRef[] } | undefined;
    return {
      failed: (s.result?.features ?? []).filter((st) => !st.ok).map((st) => `${st.id}: ${st.error}`),
      volumes: (s.result?.bodies ?? []).map((b) => b.volume),
      cog: s.result?.bodies.length === 1 ? s.result.bodies[0].cog : null,
      rebuilding: s.rebuilding,
      count: s.result?.features.length ?? 0,
      message: s.message?.text ?? null,
      chamfer: chamfer?.edges?.[0] ?? null,
      hole: (s.features.find((g) => g.id === 'h1') as HoleFeature | undefined) ?? null,
    };
  });

async function settled(page: Page, what: string, ready: (s: Shown) => boolean) {
  await until(
    async () => {
      const s = await shown(page);
      const idle = await page.evaluate(() => window.__korvelStore!.getState().mode === 'model');
      return idle && !s.rebuilding && s.count === 4 && ready(s);
    },
    what,
    1200,
  );
  return shown(page);
}

const LONG = 300_000;

// An 80 x 30 x 10 plate with d6 holes through it at x 15, 40 and 65, each centre with its id as the dialog gives
// them; a chamfer on the rim of the middle one.
function plateWithHoles(centres: V3[], chamferAt: V3, name?: string): Feature[] {
  const features = extrudedRectangle(80, 30, 10);
  const hole = {
    id: 'h1',
    name: 'Hole1',
    type: 'hole',
    body: 0,
    ...centresWithNames({ positions: [] }, centres),
    normal: [0, 0, 1],
    diameter: 6,
    depth: 10,
    through: true,
    holeType: 'simple',
    cbDiameter: 11,
    cbDepth: 6.4,
    csDiameter: 13,
    csAngle: 90,
    drillPoint: false,
  } as Feature;
  const chamfer = {
    id: 'ch',
    name: 'Chamfer1',
    type: 'chamfer',
    edges: [{ body: 0, p: chamferAt, d: [0, 1, 0], ...(name ? { name } : {}) }],
    distance: 0.5,
  } as Feature;
  return [...features, hole, chamfer];
}

describe("a hole's centres keep their ids", () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-centres-'));
  const hosts = new Hosts(dir);

  afterAll(async () => {
    await hosts.closeAll();
    rmSync(dir, { recursive: true, force: true });
  });

  it(
    'keeps a chamfer on the middle hole when the first centre is removed in the Hole dialog, and saves its pick',
    async () => {
      const file = join(dir, 'plate.korvel');
      const page = await hosts.start('first', [file]);
      const centres: V3[] = [
        [15, 15, 10],
        [40, 15, 10],
        [65, 15, 10],
      ];
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), plateWithHoles(centres, [43, 15, 10]));
      const before = await settled(page, 'the plate with its named chamfer', (s) => !!s.chamfer?.name);
      expect(before.failed).toEqual([]);
      const ids = before.hole!.positionIds!;
      expect(ids).toHaveLength(3);
      // the rim is named by the middle centre's id
      expect(before.chamfer!.name).toContain(`id=${ids[1]}`);

      await page.locator('.tree-row[data-id="h1"]').dblclick();
      const remove = page.locator('button[aria-label="Remove center 1"]');
      await until(async () => (await remove.count()) === 1, 'the Hole dialog with its centres');
      await page.screenshot({ path: 'build/e2e-hole-centres-dialog.png' });
      await remove.click();
      await until(
        async () => (await page.locator('button[aria-label^="Remove center"]').count()) === 2,
        'two centres left',
      );
      await page.locator('.dialog-buttons button', { hasText: 'OK' }).click();
      const after = await settled(
        page,
        'the plate with two holes',
        (s) => (s.hole?.positions.length ?? 0) === 2 && s.volumes.length === 1,
      );
      await page.screenshot({ path: 'build/e2e-hole-centres-removed.png' });
      expect(after.hole!.positionIds).toEqual([ids[1], ids[2]]);
      // the chamfer stays on the rim of the hole at x 40, or fails aloud; never on another hole
      expect(after.failed).toEqual([]);
      expect(after.chamfer).toMatchObject({ body: 0, p: [43, 15, 10], name: before.chamfer!.name });

      await page.keyboard.press('Control+s');
      await until(async () => (await shown(page)).message === 'Saved', 'the save');
      const saved = JSON.parse(readFileSync(file, 'utf8')) as { features: Feature[] };
      const savedChamfer = saved.features.find((f) => f.id === 'ch') as { edges: SubRef[] };
      expect(savedChamfer.edges).toEqual([after.chamfer]);
      const savedHole = saved.features.find((f) => f.id === 'h1') as HoleFeature;
      expect(savedHole.positionIds).toEqual([ids[1], ids[2]]);

      // the same edited plate with the chamfer picked fresh on the hole at x 40, no name: the same part
      await page.evaluate(
        (f) => window.__korvelStore!.getState().commit(f),
        plateWithHoles(centres.slice(1), [43, 15, 10]),
      );
      const fresh = await settled(
        page,
        'the fresh pick',
        (s) => !!s.chamfer?.name && s.chamfer.name !== after.chamfer!.name,
      );
      expect(fresh.failed).toEqual([]);
      expect(after.volumes[0]).toBeCloseTo(fresh.volumes[0], 6);
      for (let k = 0; k < 3; k++) expect(after.cog![k]).toBeCloseTo(fresh.cog![k], 6);
      // the hole at x 65 is not the one chamfered: its rim chamfered instead moves the centre of mass elsewhere
      const wrong = plateWithHoles(centres.slice(1), [68, 15, 10]);
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), wrong);
      const other = await settled(
        page,
        'the chamfer on the other hole',
        (s) => s.chamfer?.p[0] === 68 && !!s.chamfer.name && s.chamfer.name !== fresh.chamfer!.name,
      );
      expect(other.failed).toEqual([]);
      expect(Math.abs(other.cog![0] - after.cog![0])).toBeGreaterThan(1e-4);
      await hosts.closeNewest();
    },
    LONG,
  );
});
