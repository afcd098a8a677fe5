import { describe, expect, it } from 'vitest';
import { labelled, labelShows, sketchLabelTips } from './sketchLabelTips';

describe('tool-tip parts of the sketch tools that show in labels', () => {
  const tips = sketchLabelTips();

  it.each(tips.filter((t) => t.shows).map((t) => [t.key, t] as const))(
    '%s: the labels after the tool show its result, and more of them than before',
    (_, t) => {
      const count = (labels: { cls: string; text: string }[]) =>
        labels.filter((l) => t.shows!.test(labelShows(l))).length;
      const before = labelled(t.tool, t.start, []).labels;
      expect(count(t.labels)).toBeGreaterThan(count(before));
    },
  );

  it.each(tips.map((t) => [t.key, t] as const))(
    '%s: the tool changed the sketch, but Measure changes nothing',
    (_, t) => {
      if (t.tool === 'measure') expect(t.after).toEqual(t.start);
      else expect(t.after).not.toEqual(t.start);
    },
  );
});
