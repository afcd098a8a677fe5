// Picks that keep the name of their element in the document, in Debian's chromium against `korvel --serve`:
// a fillet whose part file was changed outside the program lands on its own edge in a fresh host; a fillet
// whose layer is suppressed fails and comes back unchanged, pick and all, when the layer returns; two parts
// with the same ids in two tabs each keep their own chamfer; a work plane on a boss's top, and an edge of that top
// projected into a sketch, stay on it as the boss grows, and fail aloud when the boss is gone.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import type { ExtrudeFeature, Feature, SketchFeature, SubRef, V3, WorkPlaneFeature } from '../src/model/types';
import type { SkLine } from '../src/sketch/types';
import { extrudedRectangle } from './parts';
import { newDesign } from './fitShell';
import { Hosts, until } from './shellHarness';

interface Shown {
  failed: string[];
  volumes: number[];
  cog: V3 | null;
  rebuilding: boolean;
  dirty: boolean;
  path: string | null;
  message: string | null;
  /** The first pick of the feature asked for, as stored. */
  pick: SubRef | null;
}

const shown = (page: Page, pickOf: string) =>
  page.evaluate((id): Shown => {
    const s = window.__korvelStore!.getState();
    const f = s.features.find((g) => g.id === id) as { edges?: SubRef[] } | undefined;
    return {
      failed: (s.result?.features ?? []).filter((st) => !st.ok).map((st) => `${st.id}: ${st.error}`),
      volumes: (s.result?.bodies ?? []).map((b) => b.volume),
      cog: s.result?.bodies.length === 1 ? s.result.bodies[0].cog : null,
      rebuilding: s.rebuilding,
      dirty: s.dirty,
      path: s.path,
      message: s.message?.text ?? null,
      pick: f?.edges?.[0] ?? null,
    };
  }, pickOf);

/** The shown state once a rebuild of `count` features has come back, none is pending and `ready` holds. */
async function settled(page: Page, pickOf: string, count: number, what: string, ready = (_: Shown) => true) {
  await until(
    async () => {
      const done = await page.evaluate((n) => {
        const s = window.__korvelStore!.getState();
        return !s.rebuilding && s.mode === 'model' && s.result?.features.length === n;
      }, count);
      return done && ready(await shown(page, pickOf));
    },
    what,
    1200,
  );
  return shown(page, pickOf);
}

const named = (s: Shown) => typeof s.pick?.name === 'string' && s.pick.name.length > 0;

/** The stored pick lies at this height (the kernel reports the new place of a moved edge). */
const pickAt = (z: number) => (s: Shown) => named(s) && Math.abs(s.pick!.p[2] - z) < 1e-6;

/** A fillet or chamfer on one straight edge. */
const dressUp = (type: 'fillet' | 'chamfer', id: string, p: V3, d: V3, size: number): Feature =>
  (type === 'fillet'
    ? { id, name: 'Fillet1', type, edges: [{ body: 0, p, d }], radius: size }
    : { id, name: 'Chamfer1', type, edges: [{ body: 0, p, d }], distance: size }) as Feature;

/** A w × h plate extruded t mm, and a layer of the same outline joined on its top, `layer` mm thick. */
function plateWithLayer(w: number, h: number, t: number, layer: number): Feature[] {
  const S = useStore.getState;
  extrudedRectangle(w, h, t);
  S().startSketch({ origin: [0, 0, t], xDir: [1, 0, 0], normal: [0, 0, 1] });
  const b = new SketchBuilder();
  b.rect(0, 0, w, h);
  S().setSketch(b.sk);
  S().finishSketch();
  S().startCommand('extrude');
  S().updateDraft({ distance: layer, operation: 'join' } as Partial<Feature>);
  S().okCommand();
  return S().features;
}

const PLATE_TOP = { origin: [0, 0, 10] as V3, xDir: [1, 0, 0] as V3, normal: [0, 0, 1] as V3 };

/** The 80 x 40 plate 10 thick with a 40 x 20 boss on it, 10 high, from x 20 to 60 and y 10 to 30. */
function plateWithBoss(): Feature[] {
  const S = useStore.getState;
  extrudedRectangle(80, 40, 10);
  S().startSketch(PLATE_TOP);
  const b = new SketchBuilder();
  b.rect(20, 10, 40, 20);
  S().setSketch(b.sk);
  S().finishSketch();
  S().startCommand('extrude');
  S().updateDraft({ distance: 10, operation: 'join' } as Partial<Feature>);
  S().okCommand();
  return S().features;
}

/** The plate and boss with a work plane 5 above the boss's top. */
function plateWithBossPlane(): Feature[] {
  plateWithBoss();
  const S = useStore.getState;
  // picked 1 mm in from the boss's back edge: made much higher, the plate's top lies nearer the pick than the boss's
  const top = { origin: [40, 29, 20] as V3, xDir: [1, 0, 0] as V3, normal: [0, 0, 1] as V3 };
  const plane: WorkPlaneFeature = {
    id: 'wp',
    name: 'Plane1',
    type: 'workPlane',
    method: 'offset',
    base: top,
    offset: 5,
    plane: { ...top, origin: [40, 29, 25] },
    baseSrc: { el: 'face', body: 0, p: [40, 29, 20], d: [0, 0, 1] },
  };
  return [...S().features, plane];
}

/** The plate and boss with a sketch on the plate's top projecting the boss's top back edge as a line. */
function plateWithBossProjection(): Feature[] {
  plateWithBoss();
  const S = useStore.getState;
  S().startSketch(PLATE_TOP);
  const b = new SketchBuilder();
  b.add({
    kind: 'line',
    p1: b.point(20, 30),
    p2: b.point(60, 30),
    srcM: { el: 'edge', body: 0, p: [40, 30, 20], d: [1, 0, 0] },
  });
  S().setSketch(b.sk);
  S().finishSketch();
  return S().features;
}

/** Makes the boss `distance` high, or takes it away. */
const bossHigh = (page: Page, boss: string, distance: number, suppressed = false) =>
  page.evaluate(
    ([id, h, off]) => {
      const s = window.__korvelStore!.getState();
      s.commit(s.features.map((f) => (f.id === id ? { ...f, distance: h, suppressed: off } : f)));
    },
    [boss, distance, suppressed] as const,
  );

// each test starts its hosts and waits for several rebuilds of the real kernel
const LONG = 300_000;

const menuItem = (page: Page, text: string) => page.locator('.menu .menu-item', { hasText: text });

describe('picks that keep the name of their element in the document', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-names-'));
  const hosts = new Hosts(dir);
  const host = (where: string, answers: string[] = []) => hosts.start(where, answers);
  const closeHost = () => hosts.closeNewest();
  const save = async (page: Page, pickOf: string) => {
    await page.keyboard.press('Control+s');
    await until(async () => {
      const s = await shown(page, pickOf);
      return s.message === 'Saved' && !s.dirty;
    }, 'the save');
  };
  // The tests that build one part in a page and save it need no host of their own: they share one, each in a
  // new tab, and its save dialog answers their files in the order they run. Each reads back the file its save
  // named.
  let shared: Promise<Page> | undefined;
  const partPage = async () => {
    const page = await (shared ??= host(
      'shared',
      ['layer', 'boss', 'projected'].map((n) => join(dir, `${n}.korvel`)),
    ));
    await newDesign(page, 'Part Design');
    return page;
  };
  const savedFile = async (page: Page, pickOf: string) => (await shown(page, pickOf)).path!;

  afterAll(async () => {
    await hosts.closeAll();
    rmSync(dir, { recursive: true, force: true });
  });

  it(
    'puts a top-edge fillet on the top edge of a block made higher in its file, opened in a new host',
    async () => {
      const file = join(dir, 'block.korvel');
      const r = 2;
      const features = [...extrudedRectangle(40, 20, 10), dressUp('fillet', 'fi', [20, 0, 10], [1, 0, 0], r)];
      const page = await host('first', [file]);
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
      const made = await settled(page, 'fi', 3, 'the block with its named fillet', named);
      expect(made.failed).toEqual([]);
      await save(page, 'fi');
      await closeHost();

      // the extrusion made 50 high in the file, outside the program
      const saved = JSON.parse(readFileSync(file, 'utf8'));
      // the pick names its body by its key, the extrusion that made it
      const key = saved.features[1].id;
      expect(saved.features[2].edges).toEqual([
        { body: 0, bodyKey: key, p: [20, 0, 10], d: [1, 0, 0], name: made.pick!.name },
      ]);
      (saved.features[1] as ExtrudeFeature).distance = 50;
      writeFileSync(file, JSON.stringify(saved));

      const fresh = await host('second', [file]);
      await fresh.keyboard.press('Control+o');
      await until(async () => (await shown(fresh, 'fi')).path === file, 'the open');
      const back = await settled(fresh, 'fi', 3, 'the fillet at the top', pickAt(50));
      await fresh.screenshot({ path: 'build/e2e-names-block-50.png' });
      // the rounded-off sliver: r²(1 - π/4) along 40 mm, its centre (10 - 3π) / (12 - 3π) · r in from the edge
      const sliver = r * r * (1 - Math.PI / 4) * 40;
      const inset = ((10 - 3 * Math.PI) / (12 - 3 * Math.PI)) * r;
      const volume = 40 * 20 * 50 - sliver;
      expect(back.failed).toEqual([]);
      expect(back.volumes[0]).toBeCloseTo(volume, 3);
      expect(back.cog![2]).toBeCloseTo((40 * 20 * 50 * 25 - sliver * (50 - inset)) / volume, 4);
      expect(back.pick).toMatchObject({ body: 0, d: [1, 0, 0], name: made.pick!.name });
      expect(back.pick!.p[1]).toBeCloseTo(0, 6);
      // what the picks resolved to is no edit of the user's
      expect(back.dirty).toBe(false);
      await closeHost();
    },
    LONG,
  );

  it(
    'brings a fillet back as it was when the layer under it is suppressed and unsuppressed',
    async () => {
      const features = [...plateWithLayer(40, 20, 10, 2), dressUp('fillet', 'fi', [20, 0, 12], [1, 0, 0], 1)];
      const layer = features[3].id;
      const page = await partPage();
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
      const first = await settled(page, 'fi', 5, 'the layered plate with its named fillet', named);
      expect(first.failed).toEqual([]);

      const toggle = async (label: string) => {
        await page.locator(`.tree-row[data-id="${layer}"]`).click({ button: 'right' });
        await menuItem(page, label).click();
      };
      await toggle('Suppress');
      const suppressed = await settled(page, 'fi', 5, 'the plate without its layer', (s) => s.failed.length > 0);
      await page.screenshot({ path: 'build/e2e-names-layer-suppressed.png' });
      // the fillet's edge is gone with the layer: it fails aloud and keeps its pick, never rounds another edge
      expect(suppressed.failed).toEqual([expect.stringMatching(/^fi: /)]);
      expect(suppressed.pick).toEqual(first.pick);

      await toggle('Unsuppress');
      const back = await settled(page, 'fi', 5, 'the layer back', (s) => s.failed.length === 0);
      expect(back.volumes[0]).toBeCloseTo(first.volumes[0], 6);
      expect(back.pick).toEqual(first.pick);

      await save(page, 'fi');
      const saved = JSON.parse(readFileSync(await savedFile(page, 'fi'), 'utf8'));
      expect(saved.features[4].edges).toEqual([first.pick]);
    },
    LONG,
  );

  it(
    'keeps each of two parts with the same ids in two tabs on its own chamfered edge',
    async () => {
      const template = extrudedRectangle(40, 20, 10);
      const [, ex] = template;
      // A: the right top edge (20 long); B: the front top edge (40 long); the same chamfer id in both
      const a = [...template, dressUp('chamfer', 'ch', [40, 10, 10], [0, 1, 0], 2)];
      const b = [...template, dressUp('chamfer', 'ch', [20, 0, 10], [1, 0, 0], 2)];
      const page = await host('fourth');
      const tab = (name: string) => page.locator('.topbar .doc-tab', { hasText: name }).click();
      const commit = (f: Feature[]) => page.evaluate((list) => window.__korvelStore!.getState().commit(list), f);
      // the part as the tab holds it (its picks named), its extrusion 20 high
      const higher = () =>
        page.evaluate((id) => {
          const s = window.__korvelStore!.getState();
          s.commit(s.features.map((f) => (f.id === id ? { ...f, distance: 20 } : f)));
        }, ex.id);

      await commit(a);
      await settled(page, 'ch', 3, 'part A', named);
      await page.locator('.topbar .tabs > button[title^="New design"]').click();
      await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
      await commit(b);
      await settled(page, 'ch', 3, 'part B', named);

      // each made higher and rebuilt in turn, in the one kernel worker
      await tab('Part1');
      await higher();
      const aHigh = await settled(page, 'ch', 3, 'part A made higher', pickAt(20));
      await tab('Part2');
      await higher();
      const bHigh = await settled(page, 'ch', 3, 'part B made higher', pickAt(20));
      await tab('Part1');
      const aAgain = await settled(page, 'ch', 3, 'part A again', pickAt(20));

      const cut = (length: number) => 40 * 20 * 20 - (length * 2 * 2) / 2;
      expect(aHigh.volumes[0]).toBeCloseTo(cut(20), 3);
      expect(aHigh.pick).toMatchObject({ d: [0, 1, 0] });
      expect(aHigh.pick!.p[0]).toBeCloseTo(40, 6);
      expect(bHigh.volumes[0]).toBeCloseTo(cut(40), 3);
      expect(bHigh.pick).toMatchObject({ d: [1, 0, 0] });
      expect(bHigh.pick!.p[1]).toBeCloseTo(0, 6);
      expect(aAgain.volumes[0]).toBeCloseTo(cut(20), 3);
      expect(aAgain.pick).toEqual(aHigh.pick);
      expect([aHigh.failed, bHigh.failed, aAgain.failed]).toEqual([[], [], []]);
      await closeHost();
    },
    LONG,
  );

  it(
    "keeps a work plane on a boss's top as the boss grows, fails aloud without the boss, and saves the face's name",
    async () => {
      const features = plateWithBossPlane();
      const boss = features[3].id;
      const page = await partPage();
      const planeNow = () =>
        page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          const wp = s.features.find((f) => f.id === 'wp') as WorkPlaneFeature;
          const status = s.result?.features.find((f) => f.id === 'wp');
          return {
            z: wp.plane.origin[2],
            src: wp.baseSrc as { p: V3; name?: string } | undefined,
            failed: status?.ok === false ? status.error : null,
          };
        });
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
      await settled(page, 'wp', 5, 'the boss with its work plane');
      await until(async () => !!(await planeNow()).src?.name, "the base face's name");
      const named = await planeNow();
      expect(named.failed).toBeNull();

      // 30 high, the boss's top 20 from the pick and the plate's top 10 (lost without its name); 60 high, 50 from
      // it (the plate's top taken without its name): the plane stays 5 above the boss's top
      for (const h of [30, 60]) {
        await bossHigh(page, boss, h);
        await settled(page, 'wp', 5, `the boss ${h} high`);
        await until(async () => (await planeNow()).z === 10 + h + 5, `the plane on the boss ${h} high`);
        const now = await planeNow();
        expect(now.failed).toBeNull();
        expect(now.src).toMatchObject({ name: named.src!.name, p: [40, 29, 10 + h] });
      }
      await page.screenshot({ path: 'build/e2e-names-boss-plane.png' });

      await bossHigh(page, boss, 60, true);
      const gone = await settled(page, 'wp', 5, 'the plate without its boss', (st) => st.failed.length > 0);
      expect(gone.failed).toEqual(['wp: the picked face changed with an earlier edit; pick it again']);
      expect((await planeNow()).z).toBe(75);

      await bossHigh(page, boss, 60);
      await settled(page, 'wp', 5, 'the boss back', (st) => st.failed.length === 0);
      await save(page, 'wp');
      const saved = JSON.parse(readFileSync(await savedFile(page, 'wp'), 'utf8')) as { features: Feature[] };
      const stored = saved.features.find((f) => f.id === 'wp') as WorkPlaneFeature;
      expect(stored.baseSrc).toEqual({
        el: 'face',
        body: 0,
        bodyKey: saved.features[1].id,
        p: [40, 29, 70],
        d: [0, 0, 1],
        name: named.src!.name,
      });
      expect(stored.plane.origin[2]).toBe(75);
    },
    LONG,
  );

  it(
    "keeps a projection on the boss's top edge as the boss grows, fails aloud without the boss, saves the edge's name",
    async () => {
      const features = plateWithBossProjection();
      const boss = features[3].id;
      const sp = features[4].id;
      const page = await partPage();
      // the line's stored source, the height at which the kernel found its edge (none: not found), the sketch's error
      const projectedNow = () =>
        page.evaluate((id) => {
          const s = window.__korvelStore!.getState();
          const f = s.features.find((g) => g.id === id) as SketchFeature;
          const status = s.result?.features.find((g) => g.id === id);
          const line = f.sketch.entities.find((e) => e.kind === 'line') as SkLine;
          const found = status?.refs?.[0];
          return {
            src: line.srcM,
            z: found?.kind === 'line' ? [found.from[2], found.to[2]] : null,
            failed: status?.ok === false ? status.error : null,
          };
        }, sp);
      const near = (z: number[] | null, want: number) => !!z && z.every((v) => Math.abs(v - want) < 1e-6);
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
      await settled(page, sp, 5, 'the boss with its projection');
      await until(async () => !!(await projectedNow()).src?.name, "the projected edge's name");
      const named = await projectedNow();
      expect(named.failed).toBeNull();

      // taller, the boss puts its back wall under the pick, between its foot and its top edge (lost without its
      // name): the projection's source follows the top edge
      // name): the kernel finds the top edge, and the stored source keeps its name
      expect(near(named.z, 20)).toBe(true);
      for (const h of [30, 60]) {
        await bossHigh(page, boss, h);
        await settled(page, sp, 5, `the boss ${h} high`);
        await until(async () => near((await projectedNow()).z, 10 + h), `the projection on the boss ${h} high`);
        const now = await projectedNow();
        expect(now.failed).toBeNull();
        expect(now.src).toMatchObject({ name: named.src!.name });
      }

      await bossHigh(page, boss, 60, true);
      const gone = await settled(page, sp, 5, 'the plate without its boss', (st) => st.failed.length > 0);
      expect(gone.failed).toEqual([`${sp}: the picked edge changed with an earlier edit; pick it again`]);
      const lost = await projectedNow();
      expect(lost.z).toBeNull();
      expect(lost.src).toEqual(named.src);

      await bossHigh(page, boss, 60);
      await settled(page, sp, 5, 'the boss back', (st) => st.failed.length === 0);
      await save(page, sp);
      const saved = JSON.parse(readFileSync(await savedFile(page, sp), 'utf8')) as { features: Feature[] };
      const stored = saved.features.find((f) => f.id === sp) as SketchFeature;
      const line = stored.sketch.entities.find((e) => e.kind === 'line') as SkLine;
      expect(line.srcM).toEqual({
        el: 'edge',
        body: 0,
        bodyKey: saved.features[1].id,
        p: [40, 30, 20],
        d: [1, 0, 0],
        name: named.src!.name,
      });
    },
    LONG,
  );
});
