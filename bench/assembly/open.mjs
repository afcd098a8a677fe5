// Bundles the assembly opening benchmark and runs it in node against `korvel --serve` with its rebuild cache off:
// node bench/assembly/open.mjs
import { build } from 'rolldown';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startServe } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const exe = process.env.KORVEL_EXE ?? resolve(root, 'build/korvel');
const out = join(mkdtempSync(join(tmpdir(), 'assembly-open-bench-')), 'open.mjs');
await build({
  input: join(here, 'open.ts'),
  output: { file: out, format: 'esm', codeSplitting: false },
  logLevel: 'silent',
});
const base = JSON.parse(readFileSync(resolve(root, 'fixtures/documents/plate-with-holes.json'), 'utf8')).features;

const { proc, host, port, token } = await startServe(exe, { KORVEL_REBUILD_CACHE_MB: '0' });
try {
  // the page's calls find the host as a page served by it would
  globalThis.location = new URL(`http://${host}:${port}/#token=${token}`);
  const { run } = await import(pathToFileURL(out).href);
  process.stdout.write(`${await run(base)}\n`);
} finally {
  proc.kill();
}
process.exit(0);
