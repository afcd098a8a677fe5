// Picks that follow the model through an edit, in Debian's chromium against `korvel --serve`: the L bracket
// (foot 60, wall 40, thickness 6, extruded 30, fillets at the heel and the inner corner, a chamfer at the end
// of the foot). The part is made through the part store; then, as a user would, its sketch is opened from the
// browser, the foot's dimension clicked and typed as 80, and the sketch finished. No feature fails, the part
// is saved, closed and opened in a new host, and it rebuilds there with no failed feature and the same volume.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { initialState, useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature, type SubRef } from '../src/model/types';
import { Hosts, until } from './shellHarness';

/** The bracket's features as the sketcher and the feature commands make them. */
function bracket(): Feature[] {
  const S = useStore.getState;
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  const outline: [number, number][] = [
    [0, 0],
    [60, 0],
    [60, 6],
    [6, 6],
    [6, 40],
    [0, 40],
  ];
  const p = outline.map(([x, y], i) => b.point(x, y, i === 0));
  const l = p.map((a, i) => b.line(a, p[(i + 1) % p.length]));
  l.forEach((id, i) => b.con(i % 2 ? 'vertical' : 'horizontal', [id]));
  b.con('distance', [l[0]], { value: 60, name: 'foot' });
  b.con('distance', [l[5]], { value: 40, name: 'wall' });
  b.con('distance', [l[1]], { value: 6, name: 'thickness' });
  b.con('equal', [l[1], l[4]]);
  S().setSketch(b.sk);
  S().finishSketch();
  const edge = (x: number, y: number): SubRef => ({ body: 0, p: [x, y, 15], d: [0, 0, 1] });
  S().startCommand('extrude');
  S().updateDraft({ distance: 30 } as Partial<Feature>);
  S().okCommand();
  // fillet and chamfer as their commands store them; their commands want the rebuilt body, which node has not
  const dressUps: Feature[] = [
    { id: 'fillet1', name: 'Fillet1', type: 'fillet', edges: [edge(0, 0), edge(6, 6)], radius: 4 },
    { id: 'chamfer1', name: 'Chamfer1', type: 'chamfer', edges: [edge(60, 6)], distance: 2 },
  ];
  S().commit([...S().features, ...dressUps]);
  return S().features;
}

interface Shown {
  failed: string[];
  volume: number | null;
  rebuilding: boolean;
  dirty: boolean;
  path: string | null;
  message: string | null;
}

const shown = (page: Page) =>
  page.evaluate((): Shown => {
    const s = window.__korvelStore!.getState();
    return {
      failed: (s.result?.features ?? []).filter((f) => !f.ok).map((f) => `${f.id}: ${f.error}`),
      volume: s.result?.bodies.length === 1 ? s.result.bodies[0].volume : null,
      rebuilding: s.rebuilding,
      dirty: s.dirty,
      path: s.path,
      message: s.message?.text ?? null,
    };
  });

/** The shown state once a rebuild of four features has come back and none is pending. */
async function settled(page: Page, what: string): Promise<Shown> {
  await until(
    async () =>
      (await page.evaluate(() => {
        const s = window.__korvelStore!.getState();
        return !s.rebuilding && s.mode === 'model' && s.result?.features.length === 4;
      })) === true,
    what,
    1200,
  );
  return shown(page);
}

describe('picks follow the L bracket through a sketch edit', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-follow-'));
  const file = join(dir, 'bracket.korvel');
  const hosts = new Hosts(dir);
  const host = (where: string) => hosts.start(where, [file]);
  const closeHost = () => hosts.closeNewest();

  afterAll(async () => {
    await hosts.closeAll();
    rmSync(dir, { recursive: true, force: true });
  });

  it('changes the foot from 60 to 80 with no failed feature, and reopens the saved part the same in a new host', async () => {
    const page = await host('first');
    const features = bracket();
    await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
    const before = await settled(page, 'the bracket');
    expect(before.failed).toEqual([]);

    // the sketch opened from the browser, the foot's dimension clicked and typed
    const sketchId = features[0].id;
    await page.locator(`.tree-row[data-id="${sketchId}"]`).dblclick();
    await until(async () => (await page.evaluate(() => window.__korvelStore!.getState().mode)) === 'sketch', 'sketch');
    const foot = page.locator('.sk-label.dim[title^="foot ="]');
    await until(async () => (await foot.count()) === 1, "the foot's dimension label");
    await foot.click();
    await until(async () => (await page.locator('.dim-input').count()) === 1, 'the value box');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('80');
    await page.keyboard.press('Enter');
    await until(async () => (await page.locator('.dim-input').count()) === 0, 'the value box to close');
    await page.screenshot({ path: 'build/e2e-follow-foot-80.png' });
    await page.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
    await until(
      async () =>
        (await page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          const chamfer = s.features[3] as { edges: { p: number[] }[] };
          return Math.abs(chamfer.edges[0].p[0] - 80) < 1e-6;
        })) === true,
      "the chamfer's pick stored at the foot's new end",
      1200,
    );
    const after = await settled(page, 'the edited bracket');
    expect(after.failed).toEqual([]);
    // 20 mm more of a 6 mm thick, 30 mm deep foot; fillets and chamfer as before
    expect(after.volume! - before.volume!).toBeCloseTo(20 * 6 * 30, 3);
    expect(after.dirty).toBe(true);
    await page.screenshot({ path: 'build/e2e-follow-edited.png' });

    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).message === 'Saved', 'the save');
    expect((await shown(page)).dirty).toBe(false);
    await closeHost();

    const reopened = await host('second');
    await reopened.keyboard.press('Control+o');
    await until(async () => (await shown(reopened)).path === file, 'the open');
    const back = await settled(reopened, 'the reopened bracket');
    expect(back.failed).toEqual([]);
    expect(back.volume).toBeCloseTo(after.volume!, 6);
    expect(back.dirty).toBe(false);
  });
});
