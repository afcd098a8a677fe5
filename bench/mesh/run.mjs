// Bundles a mesh benchmark and runs it in node: node bench/mesh/run.mjs [ops.ts | textFormats.ts]
import { build } from 'rolldown';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const entry = process.argv[2] ?? 'ops.ts';
const out = join(mkdtempSync(join(tmpdir(), 'mesh-bench-')), 'bench.mjs');
await build({
  input: join(here, entry),
  output: { file: out, format: 'esm', codeSplitting: false },
  logLevel: 'silent',
});
process.stdout.write(execFileSync(process.execPath, [out], { encoding: 'utf8' }));
