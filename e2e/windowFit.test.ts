// What a user sees at the window's usual sizes, measured by element boxes in Debian's chromium: many document
// tabs keep their names and scroll without pushing the page past the window, the assembly's edit-in-place bar sits
// on the 3D view, the joint dialog keeps OK in view, the bill of materials keeps a part on one line, the
// assembly browser's heading stays apart, and the sketch's step card leaves the drawing to the drawing.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newDesign, openFitShell, twoBoxAssembly } from './fitShell';
import { boxOf, inside, overlap, type Box } from './pageBoxes';
import { until, type Shell } from './shellHarness';
import { sketchPixel } from './sketchPage';

const SHOTS = process.env.KORVEL_SHOTS;
const SIZES = [
  { width: 1500, height: 940 },
  { width: 1280, height: 800 },
] as const;

let shell: Shell;
const page = () => shell.page;
const shot = async (name: string) => {
  if (SHOTS) await page().screenshot({ path: join(SHOTS, `fit-${name}.png`) });
};
const ribbon = (label: string) => page().locator('.ribbon button', { hasText: label }).first();

beforeAll(async () => {
  shell = await openFitShell(SIZES[0]);
}, 180_000);

afterAll(async () => {
  await shell?.close();
});

describe('the sketch step card', () => {
  it.each(SIZES)('at $width × $height lets a press through where it shows nothing to press', async (size) => {
    const p = page();
    await p.setViewportSize(size);
    if ((await p.locator('.tree-row', { hasText: 'XY Plane' }).count()) === 0)
      await p.locator('.folder-row', { hasText: 'Origin' }).click();
    await p.locator('.tree-row', { hasText: 'XY Plane' }).dblclick();
    await until(async () => (await p.locator('.topbar .pill').innerText()) === 'Sketching', 'the open sketch');
    await p.keyboard.press('l');
    await p.locator('.tool-card').waitFor();
    await sketchPixel(p, 0, 0);
    await shot(`card-${size.width}`);
    const card = (await boxOf(p, '.tool-card'))!;
    const view = (await boxOf(p, '[data-testid="viewport"]'))!;
    expect(inside(card, view)).toBe(true);
    // every point of the card that is not one of its buttons or steps belongs to the view underneath
    const taken = await p.evaluate(
      ({ l, t, r, b }) => {
        const out: string[] = [];
        for (let x = l + 3; x < r - 2; x += 9)
          for (let y = t + 3; y < b - 2; y += 7) {
            const el = document.elementFromPoint(x, y);
            if (!el?.closest('.tool-card')) continue;
            if (el.closest('button, .tool-step.clickable')) continue;
            out.push(`${Math.round(x)},${Math.round(y)} ${el.className}`);
          }
        return out;
      },
      { l: card.left, t: card.top, r: card.right, b: card.bottom },
    );
    expect(taken.slice(0, 5)).toEqual([]);
    // its buttons still answer
    expect(
      await p.evaluate(() => {
        const ok = [...document.querySelectorAll('.tool-card button')].at(-1) as HTMLElement;
        const r = ok.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('button') === ok;
      }),
    ).toBe(true);
    await p.keyboard.press('Escape');
    await ribbon('Finish Sketch').click();
    await until(async () => (await p.locator('.topbar .pill').innerText()) !== 'Sketching', 'the sketch to close');
  });
});

describe('an assembly', () => {
  beforeAll(async () => {
    const p = page();
    await p.setViewportSize({ ...SIZES[0] });
    await twoBoxAssembly(p);
  }, 120_000);

  it.each(SIZES)('at $width × $height the browser heading keeps the name and the count apart', async (size) => {
    const p = page();
    await p.setViewportSize(size);
    const name = (await boxOf(p, '.asm-browser .browser-head .section-title'))!;
    const count = (await boxOf(p, '.asm-browser .browser-head .count'))!;
    expect(await p.locator('.asm-browser .browser-head .count').innerText()).toBe('Assembly · 2 components');
    // apart on one line, or the count under the name; the name shown whole
    const apart = count.left - name.right >= 8 || count.top >= name.bottom;
    expect(apart).toBe(true);
    expect(
      await p.locator('.asm-browser .browser-head .section-title').evaluate((el) => el.scrollWidth <= el.clientWidth),
    ).toBe(true);
  });

  it.each(SIZES)(
    'at $width × $height the bill of materials keeps the link icon and the name on one line',
    async (size) => {
      const p = page();
      await p.setViewportSize(size);
      await ribbon('Bill of Materials').click();
      await p.locator('.asm-bom').waitFor();
      await shot(`bom-${size.width}`);
      const cell = await p.evaluate(() => {
        const td = document.querySelector('.asm-bom tbody td:nth-child(2)')!;
        const icon = td.querySelector('.icon')!.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(td);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        return {
          text: td.textContent,
          iconTop: icon.top,
          iconBottom: icon.bottom,
          lines: lines.size,
          h: td.clientHeight,
        };
      });
      expect(cell.text).toBe('box');
      // one line: every piece of the cell shares the icon's row
      expect(cell.h).toBeLessThan(2 * (cell.iconBottom - cell.iconTop) + 10);
      const table = (await boxOf(p, '.asm-bom'))!;
      const panel = (await boxOf(p, '.right-panel'))!;
      expect(table.right).toBeLessThanOrEqual(panel.right + 0.5);
      await p.locator('.asm-report button', { hasText: 'Done' }).click();
    },
  );

  it.each(SIZES)(
    'at $width × $height the joint dialog keeps Cancel and OK in view with the limits shown',
    async (size) => {
      const p = page();
      await p.setViewportSize(size);
      await ribbon('Joint').click();
      await p.locator('.asm-joint').waitFor();
      // placed as if both snap points were picked: the adjusting step with the joint's values
      await p.evaluate(() => {
        const a = window.__korvelAsm!;
        const t = a.getState().tool;
        if (t?.kind !== 'joint') throw new Error('no joint command');
        const [o1, o2] = a.getState().doc!.occurrences;
        a.setState({
          tool: {
            ...t,
            step: 2,
            occA: o1.id,
            occB: o2.id,
            draft: { ...t.draft, a: { ...t.draft.a, occ: o1.id }, b: { ...t.draft.b, occ: o2.id } },
          },
        });
      });
      await p.locator('.asm-joint .joint-type', { hasText: 'Pin-Slot' }).click();
      for (const toggle of await p.locator('.asm-joint button[role="switch"][aria-label="Limits"]').all())
        await toggle.click();
      await until(async () => (await p.getByLabel('Max').count()) === 2, 'the limits of both motions');
      await shot(`joint-${size.width}`);
      const panel = (await boxOf(p, '.right-panel'))!;
      for (const label of ['Cancel', 'OK']) {
        const r = (await p.locator('.asm-joint .dialog-buttons button', { hasText: label }).boundingBox())!;
        const b: Box = {
          left: r.x,
          top: r.y,
          right: r.x + r.width,
          bottom: r.y + r.height,
          width: r.width,
          height: r.height,
        };
        expect(inside(b, panel), label).toBe(true);
        expect(b.bottom).toBeLessThanOrEqual(size.height);
        const hit = await p.evaluate(
          ([x, y]) => document.elementFromPoint(x, y)?.closest('button')?.textContent ?? null,
          [b.left + b.width / 2, b.top + b.height / 2],
        );
        expect(hit).toContain(label);
      }
      await p.locator('.asm-joint .dialog-buttons button', { hasText: 'Cancel' }).click();
      await until(async () => (await p.locator('.asm-joint').count()) === 0, 'the joint command to end');
    },
  );

  it.each(SIZES)('at $width × $height the edit-in-place bar sits on the 3D view, clear of the ribbon', async (size) => {
    const p = page();
    await p.setViewportSize(size);
    // a new component opens for editing in place
    await ribbon('New Component').click();
    await p.locator('.asm-edit-bar').waitFor();
    await shot(`edit-bar-${size.width}`);
    const bar = (await boxOf(p, '.asm-edit-bar'))!;
    const view = (await boxOf(p, '[data-testid="viewport"]'))!;
    const rib = (await boxOf(p, '.ribbon'))!;
    expect(inside(bar, view)).toBe(true);
    expect(overlap(bar, rib)).toBe(0);
    await p.locator('.asm-edit-bar button', { hasText: 'Return to Assembly' }).click();
    await until(async () => (await p.locator('.asm-edit-bar').count()) === 0, 'the assembly again');
  });
});

describe('many document tabs', () => {
  it.each(SIZES)(
    'at $width × $height keep their names, scroll, and never push the page past the window',
    async (size) => {
      const p = page();
      await p.setViewportSize(size);
      while ((await p.locator('.topbar .doc-tab').count()) < 9) {
        await newDesign(p, 'Part Design');
      }
      // the row brings the active tab into view once it has been laid out at the new width
      await until(
        () =>
          p.evaluate(() => {
            const a = document.querySelector('.topbar .doc-tab.active')!.getBoundingClientRect();
            const r = document.querySelector('.topbar .tabs')!.getBoundingClientRect();
            return a.left >= r.left - 0.5 && a.right <= r.right + 0.5;
          }),
        'the active tab in view',
      );
      await shot(`tabs-${size.width}`);
      const fit = await p.evaluate(() => {
        const tabs = document.querySelector('.topbar .tabs')!;
        const active = document.querySelector('.topbar .doc-tab.active')!.getBoundingClientRect();
        const row = tabs.getBoundingClientRect();
        return {
          page: document.documentElement.scrollWidth,
          window: window.innerWidth,
          topbar: document.querySelector('.topbar')!.getBoundingClientRect().right,
          panel: document.querySelector('.right-panel')!.getBoundingClientRect().right,
          widths: [...document.querySelectorAll('.topbar .doc-tab')].map((t) => t.getBoundingClientRect().width),
          scrolls: tabs.scrollWidth > tabs.clientWidth + 1,
          activeShown: active.left >= row.left - 0.5 && active.right <= row.right + 0.5,
          help: document.querySelector('.topbar button[title="Help & shortcuts"]')!.getBoundingClientRect().right,
        };
      });
      expect(fit.page).toBeLessThanOrEqual(fit.window);
      expect(fit.topbar).toBeLessThanOrEqual(fit.window);
      expect(fit.help).toBeLessThanOrEqual(fit.window);
      expect(fit.panel).toBeLessThanOrEqual(fit.window);
      // never shrunk to nothing
      expect(Math.min(...fit.widths)).toBeGreaterThanOrEqual(95);
      expect(fit.activeShown).toBe(true);
      if (size.width === 1280) expect(fit.scrolls).toBe(true);
    },
  );
});
