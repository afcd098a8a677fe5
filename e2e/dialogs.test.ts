// The command dialogs in the program's own page in Debian's chromium against `korvel --serve`: a work
// plane previewed by the core, its offset typed, confirmed with OK; Escape in a field and then outside it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';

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
    expect(shell.consoleErrors.filter((e) => !e.includes('Content Security Policy'))).toEqual([]);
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
