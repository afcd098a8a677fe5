// The command dialogs in the program's own page in Debian's chromium against `korvel --serve`: an
// extrusion and a work plane previewed by the core, a typed value rebuilt, OK; Escape in a field and then
// outside it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { rectangleSketch } from './parts';
import { openShell, until, type Shell } from './shellHarness';

/** The volumes of the part's bodies as the page's store holds them. */
const volumes = (shell: Shell) =>
  shell.page.evaluate(() => window.__korvelStore!.getState().result?.bodies.map((b) => b.volume) ?? []);

let shell: Shell;
const panel = () => shell.page.locator('.right-panel');
const state = () => shell.page.locator('.dialog-state').innerText();
const rebuilds = () => shell.sent.filter((c) => c.command === 'rebuild').map((c) => String(c.args.doc));

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

describe('a command dialog in the page', () => {
  it('E starts Extrude on the sketch, previews it, rebuilds a typed distance and adds it on OK; Escape twice cancels the next command', async () => {
    const p = shell.page;
    await p.evaluate((f) => window.__korvelStore!.getState().commit([f]), rectangleSketch(20, 10));
    await p.keyboard.press('e');
    expect(await p.locator('.dialog-title').innerText()).toBe('Extrusion');
    // the steps card sits at the top of the dialog: the profile, chosen at the start, is done
    const steps = p.locator('.command-dialog .tool-card.embedded .tool-step');
    expect(await steps.first().innerText()).toMatch(/^✓\s*Click the profile\(s\) to extrude · 1 selected$/);
    expect(await steps.last().innerText()).toMatch(/OK \/ Enter creates it$/);
    await until(async () => (await state()) === 'preview', 'the preview of the extrusion');
    await until(async () => Math.abs((await volumes(shell))[0] - 2000) < 1e-6, 'a 10 mm preview');
    const distance = p.locator('input[aria-label="Distance"]');
    await distance.fill('2*12.5');
    await until(async () => Math.abs(((await volumes(shell))[0] ?? 0) - 5000) < 1e-6, 'a 25 mm preview');
    await until(async () => (await state()) === 'preview', 'the preview at 25 mm');
    await p.locator('.dialog-buttons button', { hasText: 'OK' }).click();
    await until(async () => (await panel().getAttribute('data-show')) === 'props', 'the dialog to close');
    await until(async () => (await p.locator('.tree-row', { hasText: 'Extrusion1' }).count()) === 1, 'the extrusion');

    await p.keyboard.press('f');
    expect(await p.locator('.dialog-title').innerText()).toBe('Fillet');
    const radius = p.locator('input[aria-label="Radius"]');
    await radius.fill('0');
    expect(await radius.getAttribute('class')).toBe('field invalid');
    await radius.press('Escape');
    expect(await radius.inputValue()).toBe('2');
    expect(await panel().getAttribute('data-show')).toBe('command');
    await p.keyboard.press('Escape');
    await until(async () => (await panel().getAttribute('data-show')) === 'props', 'the fillet to cancel');
    const types = await p.evaluate(() => window.__korvelStore!.getState().features.map((f) => f.type));
    expect(types).toEqual(['sketch', 'extrude']);
  });

  it('previews a new work plane, rebuilds it with a typed offset and adds it on OK', async () => {
    const p = shell.page;
    expect(await panel().getAttribute('data-show')).toBe('props');
    await p.locator('[data-label="Plane"]').first().click();
    expect(await p.locator('.dialog-title').innerText()).toBe('Work Plane');
    await until(async () => (await state()) === 'preview', 'the preview of the new plane');
    const before = rebuilds().length;
    const offset = p.locator('input[aria-label="Offset"]');
    expect(await offset.inputValue()).toBe('20');
    await offset.fill('30+5');
    await until(
      () =>
        rebuilds()
          .slice(before)
          .some((d) => d.includes('"offset":35')),
      'a rebuild with offset 35',
    );
    await until(async () => (await state()) === 'preview', 'the preview of the moved plane');
    expect(await offset.inputValue()).toBe('30+5');
    await p.locator('.dialog-buttons button', { hasText: 'OK' }).click();
    await until(async () => (await panel().getAttribute('data-show')) === 'props', 'the dialog to close');
    await until(async () => (await p.locator('.tree-row', { hasText: 'WorkPlane1' }).count()) === 1, 'the new plane');
    expect(shell.consoleErrors).toEqual([]);
  });

  it('Escape in a field restores it and keeps the command; a second Escape cancels it', async () => {
    const p = shell.page;
    await p.locator('[data-label="Point"]').first().click();
    expect(await p.locator('.dialog-title').innerText()).toBe('Work Point');
    const x = p.locator('input[aria-label="X"]');
    await x.fill('oops');
    expect(await x.getAttribute('class')).toBe('field invalid');
    await x.press('Escape');
    expect(await x.inputValue()).toBe('0');
    expect(await x.getAttribute('class')).toBe('field');
    expect(await panel().getAttribute('data-show')).toBe('command');
    expect(await p.evaluate(() => document.activeElement?.tagName)).not.toBe('INPUT');
    await p.keyboard.press('Escape');
    await until(async () => (await panel().getAttribute('data-show')) === 'props', 'the command to cancel');
    expect(await p.locator('.tree-row', { hasText: 'WorkPoint1' }).count()).toBe(0);
  });

  it('keys typed in a field do not start commands', async () => {
    const p = shell.page;
    await p.locator('[data-label="Point"]').first().click();
    const y = p.locator('input[aria-label="Y"]');
    await y.fill('');
    await y.pressSequentially('e');
    expect(await p.locator('.dialog-title').innerText()).toBe('Work Point');
    await y.press('Escape');
    await p.keyboard.press('Escape');
  });
});
