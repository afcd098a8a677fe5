// The folder back-edge count: value imports both ways between two folders are listed with their counts; type-only
// imports, tests (unless asked for) and the widgets of components/ui do not make a pair.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

const script = resolve(__dirname, 'backEdges.mjs');
const folders: string[] = [];

/** Runs the count on a folder of the given files (names relative to it). */
function count(files: Record<string, string>, ...flags: string[]) {
  const dir = mkdtempSync(join(tmpdir(), 'backedges-'));
  folders.push(dir);
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  const run = spawnSync(process.execPath, [script, dir, ...flags], { encoding: 'utf8' });
  expect(run.stderr).toBe('');
  expect(run.status).toBe(0);
  return run.stdout
    .split('\n')
    .filter((l) => l.startsWith('  ') && !l.startsWith('      '))
    .map((l) => l.trim());
}

afterAll(() => folders.forEach((d) => rmSync(d, { recursive: true, force: true })));

const shell = "import { w } from '../components/ui/w';\nexport const s = w;\n";

interface Case {
  name: string;
  files: Record<string, string>;
  flags: string[];
  want: string[];
}

describe('folder back-edge count', { timeout: 60_000 }, () => {
  it.each<Case>([
    {
      name: 'value imports, re-exports, side-effect and dynamic imports both ways make a pair',
      files: {
        'a/one.ts': "import { b } from '../b/b';\nexport const one = b;\n",
        'a/two.ts': "export { b } from '../b/b';\nimport '../b/c';\n",
        'b/b.ts': "export const b = 1;\nexport const later = () => import('../a/one');\n",
        'b/c.ts': 'export {};\n',
      },
      flags: [],
      want: ['a ↔ b 3/1'],
    },
    {
      name: 'type-only imports and exports count for nothing',
      files: {
        'a/one.ts': "import { b } from '../b/b';\nexport const one = b;\n",
        'b/b.ts':
          "import type { T } from '../a/t';\nimport { type U } from '../a/t';\nexport type { T, U };\nexport const b = 1;\n",
        'a/t.ts': 'export type T = 1;\nexport type U = 2;\n',
      },
      flags: [],
      want: [],
    },
    {
      name: 'a test reaching back counts only when tests are asked for',
      files: {
        'a/one.ts': "import { b } from '../b/b';\nexport const one = b;\n",
        'b/b.ts': 'export const b = 1;\n',
        'b/b.test.ts': "import { one } from '../a/one';\nexport const t = one;\n",
      },
      flags: ['--tests'],
      want: ['a ↔ b 1/1'],
    },
    {
      name: 'the same test is left out by default',
      files: {
        'a/one.ts': "import { b } from '../b/b';\nexport const one = b;\n",
        'b/b.ts': 'export const b = 1;\n',
        'b/b.test.ts': "import { one } from '../a/one';\nexport const t = one;\n",
      },
      flags: [],
      want: [],
    },
    {
      name: 'the widgets of components/ui are a folder of their own',
      files: {
        'components/shell.ts': "import { v } from '../viewport/v';\nexport const s = v;\n",
        'components/ui/w.ts': 'export const w = 1;\n',
        'viewport/v.ts': "import { w } from '../components/ui/w';\nexport const v = w;\n",
        'form/f.ts': shell,
      },
      flags: [],
      want: [],
    },
    {
      name: 'a widget that reaches into the shell makes a pair',
      files: {
        'components/shell.ts': "import { w } from './ui/w';\nexport const s = w;\n",
        'components/ui/w.ts': "import { s } from '../shell';\nexport const w = () => s;\n",
      },
      flags: [],
      want: ['components ↔ components/ui 1/1'],
    },
  ])('$name', ({ files, flags, want }) => {
    expect(count(files, ...flags)).toEqual(want);
  });
});
