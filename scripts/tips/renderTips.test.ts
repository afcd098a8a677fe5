// The render studio's tool-tip scenes: one per render picture key, each showing what its button changes.
import { describe, expect, it } from 'vitest';
import { RENDER_TIP_IMAGES, RENDER_TOOLS } from '../../src/render/tips';
import { renderTips } from './renderTips';

const tips = renderTips();
const scene = (k: keyof typeof RENDER_TOOLS) => tips.find((t) => t.key === RENDER_TOOLS[k].key)!.studio;

describe('render studio tool-tip scenes', () => {
  it('name each render picture key once, every one the same part in the quick preview', () => {
    expect(tips.map((t) => t.key).sort()).toEqual(Object.keys(RENDER_TIP_IMAGES).sort());
    for (const t of tips) {
      expect(
        t.before.some((f) => f.type === 'revolve'),
        t.key,
      ).toBe(true);
      expect(t.added, t.key).toEqual([]);
      for (const s of [t.studio.before, t.studio.after]) expect(s.settings.raytrace, t.key).toBe(false);
    }
  });

  it.each(['studio', 'soft', 'dark', 'sky'] as const)('%s lights the stage with its own lighting', (l) => {
    expect(scene(l).after.settings.lighting).toBe(l);
  });

  it('Ground Plane shows the floor that was hidden; Appearance gives the part a look it had not', () => {
    expect([scene('ground').before.settings.ground, scene('ground').after.settings.ground]).toEqual([false, true]);
    expect(scene('appearance').before.looks[0]).toBeUndefined();
    expect(scene('appearance').after.looks[0]).toBeTruthy();
  });
});
