// Nothing drawn over the work covers it, measured by element boxes against each other and against the screen
// places of sketch points in Debian's chromium at 1280 × 800 and 1920 × 1080: the ribbon shows a cue where it
// holds more and no button cut at its edge, the document tabs show their names whole while the row scrolls,
// the sketch's step card moves aside from the geometry and labels under it, the assembly's joint hint sits
// above the navigation bar, and the drawing's Colour box shows its choice whole.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newDesign, openFitShell, twoBoxAssembly } from './fitShell';
import { boxOf, boxesOf, holds, inside, overlap, type Box } from './pageBoxes';
import { until, type Shell } from './shellHarness';
import { clickSketch, openSketchOf, sketchPixel } from './sketchPage';

const SHOTS = process.env.KORVEL_SHOTS;
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
] as const;

let shell: Shell;
const page = () => shell.page;
const shot = async (name: string) => {
  if (SHOTS) await page().screenshot({ path: join(SHOTS, `overlay-${name}.png`) });
};
const ribbon = (label: string) => page().locator('.ribbon button', { hasText: label }).first();
const sketching = async () => (await page().locator('.topbar .pill').innerText()) === 'Sketching';

beforeAll(async () => {
  shell = await openFitShell(SIZES[0]);
}, 180_000);

afterAll(async () => {
  await shell?.close();
});

/** Waits for two frames: what follows a scroll (its event, the cues' redraw) has happened. */
const frames = () => page().evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** What a row that scrolls sideways shows: its items that are drawn (not hidden as cut), with their texts'
 * boxes, the part of the row its cues and stuck buttons leave free, and the boxes of its cues. */
function rowView(row: string, items: string) {
  return page().evaluate(
    ([rowSel, itemSel]) => {
      const el = document.querySelector(rowSel)!;
      const box = (r: DOMRect) => ({
        left: r.left,
        top: r.top,
        right: r.right,
        bottom: r.bottom,
        width: r.width,
        height: r.height,
      });
      const own = el.getBoundingClientRect();
      const visible = { ...box(own) };
      for (const e of el.querySelectorAll<HTMLElement>(':scope > [data-edge]')) {
        const r = e.getBoundingClientRect();
        if (r.width === 0) continue;
        if (e.dataset.edge === 'start') visible.left = Math.max(visible.left, r.right);
        else visible.right = Math.min(visible.right, r.left);
      }
      const all = [...el.querySelectorAll<HTMLElement>(itemSel)]
        .map((i) => {
          const r = i.getBoundingClientRect();
          const range = document.createRange();
          range.selectNodeContents(i);
          const texts = [...range.getClientRects()].map(box);
          const shown = getComputedStyle(i).opacity !== '0';
          return { label: i.textContent ?? '', box: box(r), texts, shown, title: i.matches('.panel-title') };
        })
        .filter((i) => i.box.right > own.left && i.box.left < own.right);
      const shown = all.filter((i) => i.shown);
      // a panel's title is text alone: hidden, it is missed wherever its text would show whole
      const hiddenTitles = all.filter((i) => !i.shown && i.title);
      return {
        hiddenTitles,
        visible,
        cues: [...el.querySelectorAll('.scroll-cue')].map((c) => box(c.getBoundingClientRect())),
        after: el.querySelector('.scroll-cue.after') !== null,
        overflows: el.scrollWidth > el.clientWidth + 1,
        shown,
      };
    },
    [row, items] as const,
  );
}

/** Faults of a row as shown: an item or a text of it cut by the row's edges or under a cue, a panel title
 * hidden though its text would show whole. */
async function rowFaults(row: string, items: string): Promise<{ faults: string[]; labels: string[]; after: boolean }> {
  await frames();
  const v = await rowView(row, items);
  const span = { ...v.visible, top: -1e9, bottom: 1e9, height: 2e9 };
  const faults: string[] = [];
  for (const item of v.shown) {
    if (!inside(item.box, span)) faults.push(`${item.label}: cut at the row's edge`);
    for (const t of item.texts) if (!inside(t, span)) faults.push(`${item.label}: its text cut`);
    for (const c of v.cues) if (overlap(item.box, c) > 0) faults.push(`${item.label}: under a cue`);
  }
  for (const t of v.hiddenTitles)
    if (t.texts.length > 0 && t.texts.every((r) => inside(r, span))) faults.push(`${t.label}: hidden, though whole`);
  if (v.overflows && v.cues.length === 0) faults.push('the row holds more and shows no cue');
  return { faults, labels: v.shown.map((i) => i.label.trim()), after: v.after };
}

describe('the ribbon', () => {
  it.each(SIZES)(
    'at $width × $height shows a cue for what it holds beyond its edge, and no button cut',
    async (size) => {
      const p = page();
      await p.setViewportSize(size);
      const tabs = await p.locator('.ribbon-tab[role=tab]').allInnerTexts();
      let paged = 0;
      for (const t of tabs) {
        await p.locator('.ribbon-tab[role=tab]', { hasText: t }).first().click();
        const all = await p
          .locator('.ribbon-body')
          .evaluate((b) =>
            [...b.querySelectorAll('.rb-large, .rb-small')].map((e) => (e.textContent ?? '').trim()).filter(Boolean),
          );
        const seen = new Set<string>();
        // page through with the cue: every button shows whole at some point, none ever shows cut
        for (let i = 0; i < 10; i++) {
          const r = await rowFaults('.ribbon-body', '.rb-large, .rb-small, .rb-more, .panel-title');
          expect(r.faults, `${t} at ${size.width}`).toEqual([]);
          r.labels.forEach((l) => seen.add(l));
          if (!r.after) break;
          if (i === 0 && size.width === 1280) await shot(`ribbon-${t}`);
          await p.locator('.ribbon-body .scroll-cue.after').click();
          paged++;
        }
        expect(
          all.filter((l) => !seen.has(l)),
          `${t} at ${size.width}`,
        ).toEqual([]);
        // and back to the start
        while ((await p.locator('.ribbon-body .scroll-cue.before').count()) > 0)
          await p.locator('.ribbon-body .scroll-cue.before').click();
      }
      // at 1280 some tab is too wide for the window
      if (size.width === 1280) expect(paged).toBeGreaterThan(0);
    },
  );
});

describe('the sketch step card', () => {
  it.each(SIZES)(
    'at $width × $height moves aside from a rectangle drawn to (0, 50) and its dimension when they come under it',
    async (size) => {
      const p = page();
      await p.setViewportSize(size);
      await p.evaluate(() =>
        window.__korvelStore!.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }),
      );
      await until(sketching, 'the open sketch');
      await p.keyboard.press('r');
      await clickSketch(p, [60, 0], [0, 50]);
      expect((await openSketchOf(p))!.entities.filter((e) => e.kind === 'line')).toHaveLength(4);
      // the top side's length, its label above it
      await p.keyboard.press('d');
      await clickSketch(p, [30, 50], [30, 58]);
      await until(async () => (await p.locator('.dim-input').count()) === 1, 'the dimension value box');
      await p.keyboard.type('60');
      await p.keyboard.press('Enter');
      await until(async () => (await p.locator('.sk-label.dim').count()) === 1, 'the dimension label');
      await until(async () => {
        if ((await p.locator('.tool-card-head b').innerText()) === 'Select') return true;
        await p.keyboard.press('Escape');
        return false;
      }, 'the Select tool');

      const usual = (await boxOf(p, '.tool-card'))!;
      // the view panned so that the corner (0, 50) comes to the middle of the card's usual place
      const corner = await sketchPixel(p, 0, 50);
      const to = { x: (usual.left + usual.right) / 2, y: (usual.top + usual.bottom) / 2 };
      await p.mouse.move(corner.x, corner.y);
      await p.mouse.down({ button: 'middle' });
      await p.mouse.move(to.x, to.y, { steps: 8 });
      await p.mouse.up({ button: 'middle' });
      const moved = await sketchPixel(p, 0, 50);
      expect(holds(usual, moved.x, moved.y)).toBe(true);
      await until(async () => overlap((await boxOf(p, '.tool-card'))!, usual) === 0, 'the card to move aside');
      await shot(`sketch-card-${size.width}`);

      const card = (await boxOf(p, '.tool-card'))!;
      const sk = (await openSketchOf(p))!;
      for (const q of sk.points) {
        const at = await sketchPixel(p, q.x, q.y);
        expect(holds(card, at.x, at.y), `point (${q.x}, ${q.y}) under the card`).toBe(false);
      }
      for (const label of await boxesOf(p, '.sk-label')) expect(overlap(card, label)).toBe(0);
      // clear of the view's own chrome, inside the view
      expect(inside(card, (await boxOf(p, '[data-testid="viewport"]'))!)).toBe(true);
      for (const chrome of await boxesOf(p, '.mode-banner, .nav-btn, .view-home, .sketch-cursor'))
        expect(overlap(card, chrome)).toBe(0);

      // a drawing tool's hint line stands above the navigation bar
      await p.keyboard.press('l');
      await until(async () => (await p.locator('.hint-line').count()) === 1, 'the line tool’s hint');
      const hint = (await boxOf(p, '.hint-line'))!;
      for (const b of await boxesOf(p, '.nav-btn')) expect(overlap(hint, b)).toBe(0);
      await p.keyboard.press('Escape');
      await p.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
      await until(async () => !(await sketching()), 'the sketch to close');
    },
  );
});

describe('the document tabs', () => {
  it('show every tab they draw whole with its name while the row scrolls, and a cue either way', async () => {
    const p = page();
    await p.setViewportSize(SIZES[0]);
    while ((await p.locator('.topbar .doc-tab').count()) < 9) {
      await newDesign(p, 'Part Design');
    }
    const row = '.topbar .tabs';
    // A new tab is brought into view at once and again when the row's and the tab's sizes are first reported, a
    // frame or more later on a busy page: the scrolls below come after that, or the row jumps back to the new tab.
    await until(async () => (await rowFaults(row, '.doc-tab.active')).labels.length === 1, 'the new tab shown');
    await frames();
    const steps = [0, 37, 120, 233];
    for (const at of steps) {
      await p.locator(row).evaluate((el, x) => (el.scrollLeft = x), at);
      await until(
        async () => (await p.locator(`${row} .scroll-cue.before`).count()) === (at > 0 ? 1 : 0),
        'the cues to follow the scroll',
      );
      // the row shows what the scroll put there: nothing scrolled it again since
      const scrolled = await p.locator(row).evaluate((el, x) => {
        return { left: el.scrollLeft, meant: Math.min(x, el.scrollWidth - el.clientWidth) };
      }, at);
      expect(Math.abs(scrolled.left - scrolled.meant), `scrolled by ${at}`).toBeLessThanOrEqual(1);
      if (at === 37) await shot('tabs-scrolled');
      const r = await rowFaults(row, '.doc-tab');
      expect(r.faults, `scrolled by ${at}`).toEqual([]);
      expect(r.labels.length).toBeGreaterThan(2);
      // each drawn tab's name whole, not shortened to dots
      const names = await p.locator(`${row} .doc-tab`).evaluateAll((tabs) =>
        tabs
          .filter((t) => getComputedStyle(t).opacity !== '0')
          .map((t) => {
            const n = t.querySelector('.name') as HTMLElement;
            return { name: n.textContent, whole: n.scrollWidth <= n.clientWidth };
          }),
      );
      expect(names.filter((n) => !n.whole)).toEqual([]);
    }
    // the active tab is brought into view clear of the cues
    await p.locator(row).evaluate((el) => (el.scrollLeft = 0));
    await newDesign(p, 'Part Design');
    await until(async () => {
      const r = await rowFaults(row, '.doc-tab.active');
      return r.faults.length === 0 && r.labels.length === 1;
    }, 'the new tab shown whole');
    // A window that narrows until the row holds more than it shows keeps the chosen tab whole, though the cues
    // that come with it take room in the row and move the tabs.
    await p.setViewportSize(SIZES[1]);
    await until(async () => (await p.locator(`${row} .scroll-cue`).count()) === 0, 'every tab in the wide row');
    await p.setViewportSize(SIZES[0]);
    await until(async () => (await p.locator(`${row} .scroll-cue`).count()) > 0, 'the cues of the narrow row');
    const narrowed = await rowFaults(row, '.doc-tab.active');
    expect(narrowed.faults).toEqual([]);
    expect(narrowed.labels).toHaveLength(1);
  });
});

describe('the drawing panel', () => {
  it('shows the Colour choice whole', async () => {
    const p = page();
    await p.setViewportSize(SIZES[0]);
    await p.evaluate(() => window.__korvelStore!.getState().setEnv('drawing'));
    const select = p.locator('.dw-field', { hasText: 'Colour' }).locator('select');
    await select.waitFor();
    await shot('drawing-panel');
    const fit = await select.evaluate((el: HTMLSelectElement) => {
      const s = getComputedStyle(el);
      const ctx = document.createElement('canvas').getContext('2d')!;
      ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const text = el.options[el.selectedIndex].text;
      const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      const panel = el.closest('.dw-panels')!.getBoundingClientRect();
      const box = el.getBoundingClientRect();
      return { text, need: ctx.measureText(text).width, room, inPanel: box.right <= panel.right };
    });
    expect(fit.text).toBe('Auto (follows the app theme)');
    // the text and the choice's arrow (about 20 px) fit
    expect(fit.room - fit.need).toBeGreaterThanOrEqual(20);
    expect(fit.inPanel).toBe(true);
    await p.evaluate(() => window.__korvelStore!.getState().setEnv('model'));
  });
});

describe('the assembly’s joint hint', () => {
  beforeAll(async () => {
    const p = page();
    await p.setViewportSize(SIZES[0]);
    await twoBoxAssembly(p);
  }, 120_000);

  it.each([...SIZES, { width: 1500, height: 940 }])(
    'at $width × $height covers no navigation button of the view',
    async (size) => {
      const p = page();
      await p.setViewportSize(size);
      await ribbon('Joint').click();
      await until(async () => (await p.locator('.asm-hint').count()) === 1, 'the joint hint');
      await shot(`joint-${size.width}`);
      // the assembly's tab, which widened with its name and unsaved mark after it opened, shows whole
      const tab = await rowFaults('.topbar .tabs', '.doc-tab.active');
      expect(tab.faults).toEqual([]);
      expect(tab.labels).toEqual([expect.stringMatching(/^Assembly/)]);
      const hint = (await boxOf(p, '.asm-hint'))!;
      expect(await p.locator('.asm-hint').innerText()).toBe('Joint: click the snap point on the part that moves');
      expect(inside(hint, (await boxOf(p, '[data-testid="viewport"]'))!)).toBe(true);
      const buttons: Box[] = await boxesOf(p, '.nav-btn, .view-home');
      expect(buttons.length).toBe(9);
      for (const b of buttons) expect(overlap(hint, b)).toBe(0);
      await p.keyboard.press('Escape');
      await until(async () => (await p.locator('.asm-hint').count()) === 0, 'the joint command to end');
    },
  );
});
