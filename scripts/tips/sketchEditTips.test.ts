import { describe, expect, it } from 'vitest';
import { sketchEditTips } from './sketchEditTips';

describe('sketch editing tool-tip parts', () => {
  const tips = sketchEditTips();
  it.each(tips.map((t) => [t.key, t] as const))('%s: the tool changed its sketch', (_, t) => {
    const before = (t.before[0] as unknown as { sketch: unknown }).sketch;
    const after = (t.added[0] as unknown as { sketch: unknown }).sketch;
    expect(after).not.toEqual(before);
  });
});
