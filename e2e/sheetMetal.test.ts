// Sheet metal in the program's own page in Debian's chromium against `korvel --serve`: a contour flange
// rebuilt by the core, its flat pattern in the panel the ribbon opens, and the flat pattern's export.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { contourFlangePart } from './parts';
import { openShell, until, type Shell } from './shellHarness';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

describe('sheet metal in the page', () => {
  it('opens the flat pattern of a rebuilt contour flange from the ribbon, sized by its bend allowances', async () => {
    const p = shell.page;
    await p.evaluate((f) => {
      const s = window.__korvelStore!.getState();
      s.commit(f as never);
      s.setEnv('sheet');
    }, contourFlangePart());
    await until(
      () => p.evaluate(() => !!window.__korvelStore!.getState().result?.flat),
      'the flat pattern of the rebuild',
    );
    expect(await p.locator('[data-testid="flat-panel"]').count()).toBe(0);
    await p.locator('.ribbon button', { hasText: 'Flat Pattern' }).first().click();
    // Strip 50, legs 30 and 50, two bends of (0.44·2 + 2)·π/2 each; 40 wide.
    const length = (50 + 30 + 50 + 2 * (0.44 * 2 + 2) * (Math.PI / 2)).toFixed(2);
    await until(async () => (await p.locator('[data-testid="flat-panel"]').count()) === 1, 'the flat pattern panel');
    expect(await p.locator('.flat-head span').textContent()).toBe(
      `FLAT PATTERN · ${length} × 40.00 mm · t 2 · 2 bends`,
    );
    expect(await p.locator('.flat-drawing line').count()).toBe(2);
    expect(await p.locator('.flat-drawing text').allTextContents()).toEqual(['UP 90° R2', 'UP 90° R2']);
    expect(await p.locator('.flat-drawing').evaluate((el) => el.outerHTML)).not.toMatch(/NaN|Infinity/);
    await p.locator('.flat-close').click();
    await until(async () => (await p.locator('[data-testid="flat-panel"]').count()) === 0, 'the panel to close');
    expect(shell.consoleErrors).toEqual([]);
  });
});
