// What the page shows of its open document's file and of its tabs, and the dimension values a written DXF holds.
import { execFileSync } from 'node:child_process';
import type { Page } from 'playwright-core';

export interface Shown {
  path: string | null;
  dirty: boolean;
  message: string | null;
}

/** The active document's path and unsaved mark, and the status line's text. */
export const shown = (page: Page) =>
  page.evaluate((): Shown => {
    const s = window.__korvelStore!.getState();
    return { path: s.path, dirty: s.dirty, message: s.message?.text ?? null };
  });

/** The document tabs' texts, in order. */
export const tabs = async (page: Page) =>
  (await page.locator('.topbar .doc-tab').allInnerTexts()).map((t) => t.replace(/\n/g, ''));

/** The texts on the DIM layer of a DXF file as ezdxf reads them, each as `item` (a Python expression of t) gives it. */
function dxfDim<T>(path: string, item: string): T[] {
  const script =
    'import json,sys,ezdxf\nd=ezdxf.readfile(sys.argv[1])\nm=d.modelspace()\n' +
    `print(json.dumps(sorted(${item} for t in m.query('TEXT[layer=="DIM"]'))))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' })) as T[];
}

/** The texts on the DIM layer of a DXF file, sorted. */
export const dxfDimTexts = (path: string) => dxfDim<string>(path, 't.plain_text()');

/** The texts on the DIM layer of a DXF file with their colour numbers (256: the layer's), sorted. */
export const dxfDimTextColours = (path: string) => dxfDim<[string, number]>(path, '[t.plain_text(), t.dxf.color]');
