// Bundles the solver benchmark and runs each case in its own node process: node bench/sketch/run.mjs [--dense]
import { build } from 'rolldown';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(mkdtempSync(join(tmpdir(), 'sketch-bench-')), 'solve.mjs');
await build({ input: join(here, 'solve.ts'), output: { file: out, format: 'esm' }, logLevel: 'silent' });
const extra = process.argv.slice(2);
const cases = ['ladder:24', 'ladder:249', 'ladder:2499', 'rects:250', 'rects:500', 'rects:1000', 'rects:2000'];
for (const c of cases) process.stdout.write(execFileSync(process.execPath, [out, c, ...extra], { encoding: 'utf8' }));
