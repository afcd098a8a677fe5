import { describe, expect, it } from 'vitest';
import { renderProgress, type RenderProgress } from './renderProgress';

describe('render progress', () => {
  it.each<[string, boolean, number, number, RenderProgress]>([
    ['realtime, whatever the samples', false, 37, 400, { text: 'Realtime preview', percent: null, count: null }],
    ['the first sample', true, 0, 400, { text: 'Ray tracing…', percent: 0, count: '0 / 400' }],
    ['a quarter way', true, 100, 400, { text: 'Ray tracing…', percent: 25, count: '100 / 400' }],
    ['one sample short', true, 399, 400, { text: 'Ray tracing…', percent: 99.75, count: '399 / 400' }],
    ['at the maximum', true, 400, 400, { text: 'Render complete', percent: 100, count: '400 / 400' }],
    ['past the maximum, capped', true, 433, 400, { text: 'Render complete', percent: 100, count: '400 / 400' }],
    [
      'a broken sample count reads as none',
      true,
      Number.NaN,
      100,
      { text: 'Ray tracing…', percent: 0, count: '0 / 100' },
    ],
    ['a maximum of nothing is complete', true, 5, 0, { text: 'Render complete', percent: 100, count: '0 / 0' }],
  ])('%s', (_, raytrace, samples, max, want) => {
    expect(renderProgress(raytrace, samples, max)).toEqual(want);
  });

  it.each<[string, boolean, RenderProgress]>([
    ['ray tracing asked for shows why it is a preview', true, { text: 'no tracer here', percent: null, count: null }],
    ['a realtime preview asked for needs no reason', false, { text: 'Realtime preview', percent: null, count: null }],
  ])('without a path tracer: %s', (_, raytrace, want) => {
    expect(renderProgress(raytrace, 3, 400, 'no tracer here')).toEqual(want);
  });

  it.each<[string, boolean, RenderProgress]>([
    ['while ray tracing is asked for', true, { text: 'Preparing the renderer…', percent: null, count: null }],
    ['a realtime preview asked for prepares nothing', false, { text: 'Realtime preview', percent: null, count: null }],
  ])('while the tracer is prepared: %s', (_, raytrace, want) => {
    expect(renderProgress(raytrace, 0, 400, null, true)).toEqual(want);
  });
});
