import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { tipImages, tipPicturePaths } from '../../src/components/tipImages';
import { withShellEnvironments } from '../../src/components/environmentFixture';
import { tipTools } from './tools';
import { sketchTips } from './sketchTools';
import { sketchEditTips } from './sketchEditTips';
import { sketchLabelTips } from './sketchLabelTips';
import { projectTip } from './projectTip';
import { formTips } from './formTips';
import { meshTips } from './meshTips';
import { renderTips } from './renderTips';

withShellEnvironments();

const tools = tipTools();

describe('tool-tip parts', () => {
  it('name each tool once, and only tools whose tip shows a before and an after picture', () => {
    const keys = tools.map((t) => t.key);
    expect(new Set(keys).size).toBe(keys.length);
    for (const k of keys) expect(tipImages()[k]).toBe('ab');
  });

  it.each(tools.map((t) => [t.key, t] as const))(
    '%s: ids are unique and every shown sketch and region exists',
    (_, t) => {
      const all = [...t.before, ...t.added];
      expect(new Set(all.map((f) => f.id)).size).toBe(all.length);
      expect(t.added.length).toBeGreaterThan(0);
      for (const s of t.sketches ?? []) {
        const f = t.before.find((x) => x.id === s.id) as { type: string; regions: unknown[] } | undefined;
        expect(f?.type).toBe('sketch');
        for (const r of s.sel ?? []) expect(r).toBeLessThan(f!.regions.length);
      }
      // the sketches the added features read come before them
      for (const a of t.added)
        for (const ref of [a.sketch, (a.path as { sketch?: string } | undefined)?.sketch])
          if (typeof ref === 'string') expect(t.before.some((f) => f.id === ref && f.type === 'sketch')).toBe(true);
    },
  );
});

describe('sketch tool-tip parts', () => {
  const tips = sketchTips();

  it('cover every drawing tool with a picture, the tangent tools before and after', () => {
    for (const t of tips) expect(tipImages()[t.key]).toBe(t.before.length ? 'ab' : 'b');
    expect(tips.map((t) => t.key)).toEqual(expect.arrayContaining(['sk-line', 'sk-slot', 'sk-arcTangent']));
  });

  it.each(tips.map((t) => [t.key, t] as const))('%s: the tool drew its shape', (_, t) => {
    const made = t.added[0] as unknown as { sketch: { entities: unknown[] } };
    const start = t.before[0] as unknown as { sketch: { entities: unknown[] } } | undefined;
    expect(made.sketch.entities.length).toBeGreaterThan(start?.sketch.entities.length ?? 0);
  });
});

describe("the sketch tools' tool-tip parts together", () => {
  it('give every sketch key of the picture table one part, with a before picture where the table has one', () => {
    const tips = [...sketchTips(), ...sketchEditTips(), ...sketchLabelTips()];
    const keys = tips.map((t) => t.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect([...keys].sort()).toEqual(
      Object.keys(tipImages())
        .filter((k) => k.startsWith('sk-'))
        .sort(),
    );
    for (const t of tips) expect(tipImages()[t.key], t.key).toBe(t.before.length ? 'ab' : 'b');
  });
});

describe('all tool-tip parts', () => {
  it('give every key of the picture table one part, and every picture it lists is made', async () => {
    const keys = [
      ...tools,
      ...formTips(),
      ...(await meshTips()),
      ...renderTips(),
      ...sketchTips(),
      ...sketchEditTips(),
      ...sketchLabelTips(),
      projectTip(),
    ].map((t) => t.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect([...keys].sort()).toEqual(Object.keys(tipImages()).sort());
    const root = join(__dirname, '../../public');
    expect(
      tipPicturePaths().filter((f) => !existsSync(join(root, f))),
      'pictures missing: run npm run tips',
    ).toEqual([]);
  });
});
