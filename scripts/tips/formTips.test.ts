// The form tools' tool-tip parts: one per form picture key, each a form the core can read, and each cage
// operation's picture after differs from the one before.
import { describe, expect, it } from 'vitest';
import { FORM_TIP_IMAGES } from '../../src/form/tools';
import { isClosed } from '../../src/form/cage';
import { formTips } from './formTips';

const tips = formTips();

describe('form tool-tip parts', () => {
  it('name each form picture key once, with a before part exactly for the before-and-after tools', () => {
    expect(tips.map((t) => t.key).sort()).toEqual(Object.keys(FORM_TIP_IMAGES).sort());
    for (const t of tips) expect(t.before.length > 0, t.key).toBe(FORM_TIP_IMAGES[t.key] === 'ab');
  });

  it.each(tips.map((t) => [t.key, t] as const))('%s: forms of sound cages, changed by the tool', (_, t) => {
    const after = t.after ?? [...t.before, ...t.added];
    for (const f of [...t.before, ...after]) {
      const cage = f as unknown as { verts: number[][]; faces: number[][] };
      expect(f.type).toBe('form');
      expect(cage.faces.length).toBeGreaterThan(0);
      for (const face of cage.faces) for (const v of face) expect(v).toBeLessThan(cage.verts.length);
    }
    if (t.before.length) expect(JSON.stringify(after)).not.toBe(JSON.stringify(t.before));
  });

  it('the closed primitives stay closed and the cage operations keep the box closed where they should', () => {
    const closed = (key: string, which: 'before' | 'after') => {
      const t = tips.find((x) => x.key === key)!;
      const f = (which === 'before' ? t.before : t.after!)[0] as unknown as Parameters<typeof isClosed>[0];
      return isClosed({ ...f, creases: f.creases ?? [] });
    };
    expect(closed('form-subdivide', 'after')).toBe(true);
    expect(closed('form-fill-hole', 'before')).toBe(false);
    expect(closed('form-delete', 'after')).toBe(false);
  });
});
