// Bundles the form preview benchmark (patches of a quad box against a triangle cage) and runs it in node:
// node bench/formPreview/run.mjs [runs]
import { build } from 'rolldown';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(mkdtempSync(join(tmpdir(), 'form-preview-bench-')), 'preview.mjs');
await build({
  input: join(here, 'preview.ts'),
  output: { file: out, format: 'esm', codeSplitting: false },
  logLevel: 'silent',
});
process.stdout.write(execFileSync(process.execPath, [out, ...process.argv.slice(2)], { encoding: 'utf8' }));
