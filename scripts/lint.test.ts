// The layer rules and the store-write rule hold: lint files that break them, placed by path in the tree
// without being in it.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const root = resolve(__dirname, '..');
const eslint = new ESLint({ cwd: root });

/** The messages of one rule for a fixture linted as if it were at `at`. */
async function refusals(
  fixture: string,
  at: string,
  rule = '@typescript-eslint/no-restricted-imports',
): Promise<string[]> {
  const code = readFileSync(resolve(__dirname, 'lint/fixtures', fixture), 'utf8');
  const [result] = await eslint.lintText(code, { filePath: resolve(root, at) });
  const fatal = result.messages.filter((m) => m.fatal);
  expect(fatal).toEqual([]);
  return result.messages
    .filter((m) => m.ruleId === rule)
    .map((m) => `${m.line}: ${m.message.replace(/^.* is restricted from being used by a pattern\. /, '')}`)
    .sort();
}

// loading the TypeScript parser takes seconds on a busy machine
describe('layer rules', { timeout: 60_000 }, () => {
  it.each([
    {
      name: 'a pure library takes no React, three.js or store',
      fixture: 'pure-imports-ui.ts',
      at: 'src/sketch/probe.ts',
      want: ['2: No React here.', '3: No three.js here.', '4: Pure libraries take data, not the store.'],
    },
    {
      name: 'the same file under src/model (outside the store) is refused alike',
      fixture: 'pure-imports-ui.ts',
      at: 'src/model/probe.ts',
      want: ['2: No React here.', '3: No three.js here.', '4: Pure libraries take data, not the store.'],
    },
    ...['src/form/cage/probe.ts', 'src/form/acc/probe.ts'].map((at) => ({
      name: `the form's cage code is pure alike (${at})`,
      fixture: 'pure-imports-ui.ts',
      at,
      want: ['2: No React here.', '3: No three.js here.', '4: Pure libraries take data, not the store.'],
    })),
    {
      name: 'a pure library may take types from every layer',
      fixture: 'pure-imports-types.ts',
      at: 'src/mesh/probe.ts',
      want: [],
    },
    {
      name: 'a store neither calls the core nor draws',
      fixture: 'store-calls-core.ts',
      at: 'src/model/store/probe.ts',
      want: [
        '2: Only src/kernel calls the core: add a typed function there.',
        '2: Take only types from src/kernel here; the bridge and the rebuild loop call into this layer, not back.',
        '3: Take only types from src/kernel here; the bridge and the rebuild loop call into this layer, not back.',
        '5: No user interface here.',
      ],
    },
    {
      name: 'a component calls the kernel functions, never the transport',
      fixture: 'component-calls-core.ts',
      at: 'src/components/probe.ts',
      want: ['2: Only src/kernel calls the core: add a typed function there.'],
    },
    {
      name: 'the kernel bridge itself may call the transport',
      fixture: 'component-calls-core.ts',
      at: 'src/kernel/probe.ts',
      want: [],
    },
  ])('$name', async ({ fixture, at, want }) => {
    expect(await refusals(fixture, at)).toEqual(want);
  });
});

const RAW = "Write a store through a named action: setState stays in the store's own module.";
const RAW_PART = 'Write the part store through a named action of its slices (src/model/store).';

describe('store-write rule', { timeout: 60_000 }, () => {
  it.each([
    {
      name: 'a component writes no store raw, held or not',
      at: 'src/components/probe.tsx',
      want: [`4: ${RAW}`, `5: ${RAW}`, `9: ${RAW}`],
    },
    {
      name: 'the viewport likewise',
      at: 'src/viewport/probe.ts',
      want: [`4: ${RAW}`, `5: ${RAW}`, `9: ${RAW}`],
    },
    {
      name: "another store's own folder writes its store, but the part store only through actions",
      at: 'src/assembly/store/probe.ts',
      want: [`4: ${RAW_PART}`],
    },
    { name: 'the part store writes itself', at: 'src/model/store/probe.ts', want: [] },
    { name: 'a test sets its scene up', at: 'src/components/probe.test.tsx', want: [] },
    { name: 'a fixture builder sets its scene up', at: 'src/viewport/sketch/probeFixture.ts', want: [] },
  ])('$name', async ({ at, want }) => {
    expect(await refusals('store-writes.ts', at, 'no-restricted-syntax')).toEqual(want);
  });
});
