// Import Mesh of a glTF scene of 100,000 nodes placing one small mesh, in Debian's chromium against
// `korvel --serve`: the scene is read off the page's thread, so the page goes on answering while it is read,
// and the mesh arrives whole, without an error. Before, the page's thread was held 4.2 to 4.5 s.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { gltfOfNodes } from '../bench/meshNodes/gltfNodes.mjs';
import { openShell, statusTexts, type Shell } from './shellHarness';

const NODES = 100_000;

describe('a glTF scene of 100,000 nodes', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-nodes-'));
  const file = join(dir, 'nodes.gltf');
  let shell: Shell;
  let page: Page;

  beforeAll(async () => {
    writeFileSync(file, gltfOfNodes(NODES));
    shell = await openShell(undefined, [file]);
    page = shell.page;
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('mesh'));
  });

  afterAll(async () => {
    await shell?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('is imported while the page goes on answering, and the mesh appears', async () => {
    // every text the status line shows meanwhile
    const status = await statusTexts(page);
    await page.locator('.ribbon button[data-label="Import Mesh"]').click();
    const said = await status.next(/^nodes\.gltf: /, 'the import');
    // the scene was read off the page's thread, which told the share read as it came
    const texts = await status.all();
    expect(texts.filter((t) => /^Importing nodes\.gltf… \d+ %$/.test(t)).length).toBeGreaterThan(5);
    expect(said).toBe(`nodes.gltf: ${(4 * NODES).toLocaleString('en')} triangles, 0 hole(s)`);
    expect(await page.locator('[data-folder="Mesh Bodies"] .tree-row').allInnerTexts()).toEqual(['nodes.gltf']);
    expect(shell.consoleErrors).toEqual([]);
  });
});
