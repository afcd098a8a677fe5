// The import-cycle check fails on a ring of imports, a ring of type-only imports too, and passes a tree.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

const script = resolve(__dirname, 'cycles.mjs');
const folders: string[] = [];

/** Runs the check on a folder of the given files. */
function check(files: Record<string, string>) {
  const dir = mkdtempSync(join(tmpdir(), 'cycles-'));
  folders.push(dir);
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  const run = spawnSync(process.execPath, [script, dir], { encoding: 'utf8' });
  return { status: run.status, out: run.stdout + run.stderr };
}

afterAll(() => folders.forEach((d) => rmSync(d, { recursive: true, force: true })));

describe('import-cycle check', { timeout: 60_000 }, () => {
  it.each([
    [
      'a ring of value imports',
      {
        'a.ts': "import { b } from './b';\nexport const a = () => b;\n",
        'b.ts': "import { a } from './a';\nexport const b = () => a;\n",
      },
    ],
    [
      'a ring of type-only imports',
      {
        'a.ts': "import type { B } from './b';\nexport interface A { b?: B }\n",
        'b.tsx': "import type { A } from './a';\nexport interface B { a?: A }\n",
      },
    ],
  ])('fails on %s and names it', (_name, files) => {
    const { status, out } = check(files);
    expect(status).toBe(1);
    expect(out).toContain('1 import cycle in');
    expect(out).toMatch(/a\.ts > b\.tsx? > a\.ts/);
  });

  it('passes modules that import one way only', () => {
    const { status, out } = check({
      'a.ts': "import type { B } from './b';\nimport { c } from './c';\nexport const a = (x: B) => c(x);\n",
      'b.ts': "import { c } from './c';\nexport type B = ReturnType<typeof c>;\n",
      'c.ts': 'export const c = (x: unknown) => x;\n',
    });
    expect(out).toContain('No import cycles among the 3 modules');
    expect(status).toBe(0);
  });
});
