// The build's pins: the page's own script and stylesheet carry their hashes, and an import map ahead of every
// script pins each other file of the build, so a browser runs no byte the build did not make.
import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { pinCode } from './pinCode.mjs';

const PAGE = `<!doctype html>
<html>
  <head>
    <title>Korvel</title>
    <link rel="icon" href="./favicon.png" />
    <script type="module" crossorigin src="./assets/main-A1.js"></script>
    <link rel="stylesheet" crossorigin href="./assets/style-B2.css">
  </head>
  <body><div id="root"></div></body>
</html>`;

const bytes = (text: string) => new TextEncoder().encode(text);
const FILES = new Map([
  ['assets/main-A1.js', bytes('import("./Drawing-C3.js")')],
  ['assets/style-B2.css', bytes('body{}')],
  ['assets/Drawing-C3.js', bytes('export const d = 1')],
  ['fonts/DejaVuSans.ttf', bytes('\0\x01font')],
]);
/** The hash a browser checks a file against, worked out here on its own. */
const sri = (b: Uint8Array) => `sha384-${createHash('sha384').update(b).digest('base64')}`;

describe('pinCode', () => {
  const out = pinCode(PAGE, FILES);

  it('pins the page’s script and stylesheet, and leaves other links alone', () => {
    expect(out).toContain(`src="./assets/main-A1.js" integrity="${sri(FILES.get('assets/main-A1.js')!)}"`);
    expect(out).toContain(`href="./assets/style-B2.css" integrity="${sri(FILES.get('assets/style-B2.css')!)}"`);
    expect(out).toContain('<link rel="icon" href="./favicon.png" />');
  });

  it('pins every file of the build in an import map ahead of the first script', () => {
    const map = /<script type="importmap">(.*?)<\/script>/.exec(out)!;
    expect(map.index).toBeLessThan(out.indexOf('<script type="module"'));
    expect(JSON.parse(map[1])).toEqual({
      integrity: Object.fromEntries([...FILES].map(([path, b]) => [`./${path}`, sri(b)])),
    });
  });

  it.each([
    ['a script', PAGE.replace('main-A1.js', 'main-Z9.js')],
    ['a stylesheet', PAGE.replace('style-B2.css', 'style-Z9.css')],
  ])('refuses a page that links %s the build did not make', (_n, page) => {
    expect(() => pinCode(page, FILES)).toThrow(/-Z9\.\w+ is linked by the page but was not built/);
  });
});
