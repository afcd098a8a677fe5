// Pins the page's code to its build: every script, stylesheet and font the page may load gets its SHA-384 in
// index.html (an `integrity` on the page's own script and stylesheet, and an import map whose "integrity" holds
// every other script and file), so that a browser runs only the bytes built here, whoever serves them: another
// program that took the page's address once its host stopped, or a cache that program filled.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

/** The files a page's integrity covers: scripts and stylesheets, and the fonts the page reads. */
const PINNED = /\.(js|mjs|css|ttf|woff2?)$/;

const integrityOf = (bytes) => `sha384-${createHash('sha384').update(bytes).digest('base64')}`;

/**
 * `html` with its module script and stylesheets pinned and an import map pinning `files` (path relative to the
 * page, such as "assets/Drawing-AbC.js", to its bytes) put before the first script.
 */
export function pinCode(html, files) {
  const pins = {};
  for (const [path, bytes] of [...files].sort(([a], [b]) => a.localeCompare(b))) pins[`./${path}`] = integrityOf(bytes);
  const pinned = (tag, attr) =>
    tag.replace(new RegExp(`\\s${attr}="(\\./[^"]+)"`), (whole, url) => {
      const integrity = pins[url];
      if (!integrity) throw new Error(`${url} is linked by the page but was not built`);
      return `${whole} integrity="${integrity}"`;
    });
  let out = html
    .replace(/<script\b[^>]*\btype="module"[^>]*>/g, (tag) => pinned(tag, 'src'))
    .replace(/<link\b[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*>/g, (tag) => pinned(tag, 'href'));
  const first = out.search(/<script\b/);
  if (first < 0) throw new Error('the page has no script to pin');
  const map = `<script type="importmap">${JSON.stringify({ integrity: pins })}</script>\n    `;
  out = out.slice(0, first) + map + out.slice(first);
  return out;
}

/** Every pinned file under `dir`, by its path relative to `dir` with forward slashes. */
function builtFiles(dir, under = dir, out = new Map()) {
  for (const entry of readdirSync(under, { withFileTypes: true })) {
    const path = join(under, entry.name);
    if (entry.isDirectory()) builtFiles(dir, path, out);
    else if (PINNED.test(entry.name)) out.set(relative(dir, path).split(sep).join('/'), readFileSync(path));
  }
  return out;
}

/** The build step: pins `index.html` in the output folder once every file of the build is written. */
export function pinCodePlugin() {
  let outDir = '';
  return {
    name: 'korvel-pin-code',
    apply: 'build',
    configResolved(config) {
      outDir = join(config.root, config.build.outDir);
    },
    closeBundle() {
      const page = join(outDir, 'index.html');
      writeFileSync(page, pinCode(readFileSync(page, 'utf8'), builtFiles(outDir)));
    },
  };
}
