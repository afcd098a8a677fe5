// The 3D view in Debian's chromium against `korvel --serve`: a part rebuilt by the core is drawn in the
// view, and clicking its top face selects that face in the part store and shows it highlighted.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';
import { meanColour, readPng, type Image } from './png';
import { BOX_PART } from './boxPart';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

const distance = (a: number[], b: number[]) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

async function canvasShot(): Promise<Image> {
  // two frames, so the scene has drawn what the store holds
  await shell.page.evaluate(
    () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))),
  );
  return readPng(await shell.page.locator('.viewport-canvas').screenshot());
}

describe('the 3D view', () => {
  it('draws the rebuilt part in the middle of the view', async () => {
    const { page } = shell;
    await page.evaluate((doc) => window.__korvelStore!.getState().loadDocument(doc as never, null), BOX_PART);
    await until(
      () =>
        page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          return !s.rebuilding && s.meshes.length === 1;
        }),
      'the box rebuilt',
      600,
    );
    const img = await canvasShot();
    const centre = meanColour(img, img.width / 2, img.height / 2 - img.height * 0.07);
    const corner = meanColour(img, 12, img.height - 12);
    // the first body of a new part is framed: the box covers the middle, the background the corners
    expect(distance(centre, corner)).toBeGreaterThan(30);
  });

  it('selects the clicked face and shows it highlighted', async () => {
    const { page } = shell;
    const box = (await page.locator('.viewport-canvas').boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2 - box.height * 0.07;
    // hovered first, so that what changes with the click is the selection's highlight
    await page.mouse.move(x, y);
    const before = await canvasShot();
    await page.mouse.click(x, y);
    await until(() => page.evaluate(() => window.__korvelStore!.getState().selection.length === 1), 'a selection');
    const sel = await page.evaluate(() => window.__korvelStore!.getState().selection[0]);
    expect(sel.kind).toBe('face');
    expect(sel.body).toBe(0);
    expect(sel.normal![1]).toBeCloseTo(1, 6);
    expect(sel.point![1]).toBeCloseTo(10, 3);
    const after = await canvasShot();
    const scale = before.width / box.width;
    const at = (img: Image) => meanColour(img, (x - box.x) * scale, (y - box.y) * scale);
    expect(distance(at(before), at(after))).toBeGreaterThan(20);

    // a click on the background clears it again
    await page.mouse.click(box.x + 15, box.y + box.height - 15);
    await until(
      () => page.evaluate(() => window.__korvelStore!.getState().selection.length === 0),
      'the selection cleared',
    );
    expect(shell.consoleErrors).toEqual([]);
  });
});
