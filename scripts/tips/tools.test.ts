import { describe, expect, it } from 'vitest';
import { TIP_IMAGES } from '../../src/components/tipImages';
import { tipTools } from './tools';

const tools = tipTools();

describe('tool-tip parts', () => {
  it('name each tool once, and only tools whose tip shows a before and an after picture', () => {
    const keys = tools.map((t) => t.key);
    expect(new Set(keys).size).toBe(keys.length);
    for (const k of keys) expect(TIP_IMAGES[k]).toBe('ab');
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
