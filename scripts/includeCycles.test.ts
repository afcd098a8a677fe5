// The core's include-cycle check fails on a ring of headers, on a ring through header and source pairs, and on a
// ring reached from another folder; it passes includes that run one way.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

const script = resolve(__dirname, 'includeCycles.mjs');
const folders: string[] = [];

/** Runs the check on a folder of the given files (paths may name subfolders). */
function check(files: Record<string, string>) {
  const dir = mkdtempSync(join(tmpdir(), 'include-cycles-'));
  folders.push(dir);
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  const run = spawnSync(process.execPath, [script, dir], { encoding: 'utf8' });
  return { status: run.status, out: run.stdout + run.stderr };
}

afterAll(() => folders.forEach((d) => rmSync(d, { recursive: true, force: true })));

describe('include-cycle check of the core', { timeout: 60_000 }, () => {
  it.each([
    [
      'two headers that include each other',
      { 'a.h': '#pragma once\n#include "b.h"\n', 'b.h': '#pragma once\n#include "a.h"\n' },
      /a\.h > b\.h > a\.h/,
    ],
    [
      'two sources that include each other through their headers',
      {
        'a.h': '#pragma once\nint a();\n',
        'a.cpp': '#include "a.h"\n#include "b.h"\nint a() { return b(); }\n',
        'b.h': '#pragma once\nint b();\n',
        'b.cpp': '#include "b.h"\n#include "a.h"\nint b() { return a(); }\n',
      },
      /a > b > a/,
    ],
    [
      'a ring of three through rooms, by paths from the top folder',
      {
        'kernel/x/a.h': '#pragma once\n#include "kernel/y/b.h"\n',
        'kernel/y/b.h': '#pragma once\n',
        'kernel/y/b.cpp': '#include "kernel/y/b.h"\n#include "kernel/z/c.h"\n',
        'kernel/z/c.h': '#pragma once\n',
        'kernel/z/c.cpp': '#include "kernel/z/c.h"\n#include "kernel/x/a.h"\n',
      },
      /kernel\/x\/a\.h > kernel\/y\/b > kernel\/z\/c > kernel\/x\/a\.h/,
    ],
  ])('fails on %s and names it', (_name, files, ring) => {
    const { status, out } = check(files);
    expect(status).toBe(1);
    expect(out).toContain('1 include cycle in');
    expect(out).toMatch(ring);
  });

  it('passes includes that run one way, system headers and headers it cannot find', () => {
    const { status, out } = check({
      'a.h': '#pragma once\n#include <vector>\n#include "b.h"\n',
      'a.cpp': '#include "a.h"\n#include "c.h"\n#include "elsewhere/d.h"\n',
      'b.h': '#pragma once\n#include "c.h"\n',
      'b.cpp': '#include "b.h"\n#include "c.h"\n',
      'c.h': '#pragma once\n',
    });
    expect(out).toContain('No include cycles among the 3 units');
    expect(status).toBe(0);
  });
});
