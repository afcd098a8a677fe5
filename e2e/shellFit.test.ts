// The shell at real window sizes in Debian's chromium: the ribbon keeps one height and its labels apart, the
// marking menu stays inside the window wherever it opens, menus close on Escape, and a sketch taken back
// leaves the document as clean as it was.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';

let shell: Shell;
let bootMs = 0;

beforeAll(async () => {
  const t0 = Date.now();
  shell = await openShell({ width: 1600, height: 1000 });
  await shell.page.locator('.ribbon-body .rb-large').first().waitFor();
  bootMs = Date.now() - t0;
});

afterAll(async () => {
  await shell?.close();
});

const tabNames = () => shell.page.locator('.ribbon-tab[role=tab]').allInnerTexts();
const clickTab = (name: string) => shell.page.locator('.ribbon-tab[role=tab]', { hasText: name }).first().click();
const ribbonHeight = () => shell.page.locator('.ribbon').evaluate((el) => el.getBoundingClientRect().height);

async function openSketch(): Promise<void> {
  const p = shell.page;
  if ((await p.locator('.tree-row', { hasText: 'XY Plane' }).count()) === 0)
    await p.locator('.folder-row', { hasText: 'Origin' }).click();
  await p.locator('.tree-row', { hasText: 'XY Plane' }).dblclick();
  await until(async () => (await p.locator('.topbar .pill').innerText()) === 'Sketching', 'the open sketch');
}

async function finishSketch(): Promise<void> {
  const p = shell.page;
  await clickTab('Sketch');
  await p.locator('[data-label="Finish Sketch"]').click();
  await until(async () => (await p.locator('.topbar .pill').innerText()) !== 'Sketching', 'the sketch to close');
}

it('reports the time from opening the page to the ribbon (printed, not asserted)', () => {
  console.log(`time to the ribbon: ${bootMs} ms (program start, page load and boot)`);
  expect(bootMs).toBeGreaterThan(0);
});

describe('the ribbon', () => {
  it('keeps one height over every tab and in a sketch', async () => {
    const heights: Record<string, number> = {};
    for (const t of await tabNames()) {
      await clickTab(t);
      heights[t] = await ribbonHeight();
    }
    await openSketch();
    for (const t of await tabNames()) {
      await clickTab(t);
      heights[`sketch/${t}`] = await ribbonHeight();
    }
    await finishSketch();
    await clickTab('3D Model');
    const all = Object.values(heights);
    expect(Object.keys(heights).length).toBeGreaterThan(8);
    expect(Math.max(...all) - Math.min(...all), JSON.stringify(heights)).toBeLessThan(0.5);
  });

  it.each([1400, 1600, 1700])('at %i px no label runs out of its button or into another', async (width) => {
    const p = shell.page;
    await p.setViewportSize({ width, height: 1000 });
    const faults: string[] = [];
    for (const t of await tabNames()) {
      await clickTab(t);
      const found = await p.locator('.ribbon-body').evaluate((body) => {
        const boxes: { label: string; l: number; r: number; t: number; b: number }[] = [];
        const out: string[] = [];
        for (const btn of body.querySelectorAll<HTMLElement>('.rb-large, .rb-small')) {
          if (btn.closest('.rb-grid')) continue; // icon-only buttons
          const own = btn.getBoundingClientRect();
          const label = btn.textContent ?? '';
          const walker = document.createTreeWalker(btn, NodeFilter.SHOW_TEXT);
          for (let n = walker.nextNode(); n; n = walker.nextNode()) {
            if (!n.textContent?.trim()) continue;
            const range = document.createRange();
            range.selectNodeContents(n);
            for (const r of range.getClientRects()) {
              if (r.left < own.left - 0.5 || r.right > own.right + 0.5) out.push(`${label} spills out of its button`);
              boxes.push({ label, l: r.left, r: r.right, t: r.top, b: r.bottom });
            }
          }
        }
        for (let i = 0; i < boxes.length; i++)
          for (let j = i + 1; j < boxes.length; j++) {
            const a = boxes[i];
            const c = boxes[j];
            if (a.label === c.label) continue;
            const w = Math.min(a.r, c.r) - Math.max(a.l, c.l);
            const h = Math.min(a.b, c.b) - Math.max(a.t, c.t);
            if (w > 0.5 && h > 0.5) out.push(`${a.label} touches ${c.label}`);
          }
        return out;
      });
      faults.push(...found.map((f) => `${t}: ${f}`));
    }
    await p.setViewportSize({ width: 1600, height: 1000 });
    expect(faults).toEqual([]);
  });

  it('below 1400 px the ribbon scrolls sideways instead of squeezing its panels', async () => {
    const p = shell.page;
    await p.setViewportSize({ width: 1000, height: 800 });
    await clickTab('3D Model');
    const body = await p
      .locator('.ribbon-body')
      .evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth, overflow: getComputedStyle(el).overflowX }));
    await p.setViewportSize({ width: 1600, height: 1000 });
    expect(body.scroll).toBeGreaterThan(body.client);
    expect(body.overflow).toBe('auto');
  });
});

describe('menus', () => {
  it('the File menu closes on Escape and leaves the workspace as it was', async () => {
    const p = shell.page;
    await p.locator('.ribbon-tab.file').click();
    expect(await p.locator('.menu.file').count()).toBe(1);
    await p.keyboard.press('Escape');
    expect(await p.locator('.menu.file').count()).toBe(0);
    expect(await p.locator('.ws-switch').innerText()).toBe('DESIGN ▾');
  });

  it('the workspace menu marks the current workspace', async () => {
    const p = shell.page;
    await p.locator('.ws-switch').click();
    expect(await p.locator('.menu.workspace .menu-item.current').allInnerTexts()).toEqual([
      'DESIGN\nSketches, solids and features',
    ]);
    await p.keyboard.press('Escape');
    expect(await p.locator('.menu.workspace').count()).toBe(0);
  });

  it.each([
    [1600, 1000],
    [1100, 700],
  ])('at %i x %i the marking menu and its whole list stay inside the window', async (width, height) => {
    const p = shell.page;
    await p.setViewportSize({ width, height });
    await openSketch();
    const card = await p.locator('.view-card').boundingBox();
    expect(card).not.toBeNull();
    const faults: string[] = [];
    for (const fx of [0.01, 0.5, 0.99])
      for (const fy of [0.01, 0.5, 0.99]) {
        const position = { x: Math.round(card!.width * fx), y: Math.round(card!.height * fy) };
        await p.locator('.view-card').click({ button: 'right', position });
        await p.locator('.mm-list > .mm-btn').click();
        const out = await p.evaluate(() => {
          const bad: string[] = [];
          const inside = (r: DOMRect) =>
            r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight;
          for (const b of document.querySelectorAll<HTMLElement>('.mm-btn'))
            if (!inside(b.getBoundingClientRect())) bad.push(`button ${b.textContent}`);
          const list = document.querySelector<HTMLElement>('.mm-list .menu');
          if (!list) return ['no list'];
          if (!inside(list.getBoundingClientRect())) bad.push('the list');
          // every item can be reached: shown inside the list, or the list scrolls to it
          const scrolls = list.scrollHeight > list.clientHeight + 1 && getComputedStyle(list).overflowY === 'auto';
          const lr = list.getBoundingClientRect();
          for (const item of list.querySelectorAll<HTMLElement>('.menu-item')) {
            const r = item.getBoundingClientRect();
            if (!scrolls && (r.top < lr.top - 0.5 || r.bottom > lr.bottom + 0.5)) bad.push(`item ${item.textContent}`);
          }
          return bad;
        });
        faults.push(...out.map((f) => `${width}x${height} at ${fx},${fy}: ${f}`));
        await p.keyboard.press('Escape');
        expect(await p.locator('.mm').count()).toBe(0);
      }
    await finishSketch();
    await p.setViewportSize({ width: 1600, height: 1000 });
    expect(faults).toEqual([]);
  });
});

describe('the unsaved mark', () => {
  it('a sketch opened and finished empty leaves the document as clean as it was', async () => {
    const p = shell.page;
    const tab = p.locator('.topbar .doc-tab.active, .topbar .doc-tab').first();
    const marked = async () => (await tab.innerText()).includes('●');
    expect(await marked()).toBe(false);
    await openSketch();
    expect(await marked()).toBe(true);
    await finishSketch();
    expect(await marked()).toBe(false);
    expect(await p.locator('button[title="Undo (Ctrl+Z)"]').isDisabled()).toBe(true);
  });
});
