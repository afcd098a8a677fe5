// Bundles the joint solver benchmark and runs it in node: node bench/assembly/run.mjs
import { build } from 'rolldown';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(mkdtempSync(join(tmpdir(), 'assembly-bench-')), 'solve.mjs');
await build({ input: join(here, 'solve.ts'), output: { file: out, format: 'esm' }, logLevel: 'silent' });
process.stdout.write(execFileSync(process.execPath, [out], { encoding: 'utf8' }));
