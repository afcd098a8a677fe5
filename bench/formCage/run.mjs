// Bundles the form cage benchmark and runs it in node: node bench/formCage/run.mjs
import { build } from 'rolldown';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(mkdtempSync(join(tmpdir(), 'form-cage-bench-')), 'cage.mjs');
await build({
  input: join(here, 'cage.ts'),
  output: { file: out, format: 'esm', codeSplitting: false },
  logLevel: 'silent',
});
process.stdout.write(execFileSync(process.execPath, [out], { encoding: 'utf8' }));
