import { describe, expect, it, vi } from 'vitest';
import type { Command } from '../../model/store/state';
import type { Feature } from '../../model/types';
import type { Hit } from '../geom/pickRules';
import { modelMenu } from './modelMenu';

function actions() {
  const names = [
    'startCommand',
    'okCommand',
    'cancelCommand',
    'startSketch',
    'beginSketchPlanePick',
    'editSketch',
    'startMeasure',
    'toggleBody',
    'showAllBodies',
    'requestView',
    'undo',
    'presetDraft',
    'endMode',
    'setOriginPlanes',
  ] as const;
  return Object.fromEntries(names.map((n) => [n, vi.fn()])) as unknown as Parameters<typeof modelMenu>[3] &
    Record<(typeof names)[number], ReturnType<typeof vi.fn>>;
}

const idle = { command: null, pickingSketchPlane: false, measure: null, hiddenBodies: [], showOriginPlanes: false };
const face: Hit = { kind: 'face', body: 1, index: 3, point: [0, 10, 0], normal: [0, 1, 0] };
const labels = (m: ReturnType<typeof modelMenu>) =>
  Object.fromEntries(Object.entries(m.radial).map(([k, v]) => [k, v!.label]));

describe('the model marking menu', () => {
  it('offers a sketch on the face, the body to hide and moving it, with the last command to repeat', () => {
    const a = actions();
    const m = modelMenu(idle, face, 'fillet', a);
    expect(labels(m)).toEqual({
      n: 'Repeat Fillet',
      w: 'New Sketch',
      e: 'Extrude',
      ne: 'Hole',
      nw: 'Fillet',
      se: 'Measure',
      sw: 'Hide Body',
    });
    expect(m.list.map((i) => i.label)).toEqual([
      'Move body 2',
      'Hide body 2',
      'Home View (F6)',
      'Zoom All',
      'Show Origin Planes',
      'Undo',
    ]);
    m.radial.w!.run();
    expect(a.startSketch).toHaveBeenCalledWith(expect.objectContaining({ normal: [0, 1, 0] }), {
      point: [0, 10, 0],
      normal: [0, 1, 0],
    });
    m.list[0].run();
    expect(a.startCommand).toHaveBeenCalledWith('moveBody');
    expect(a.presetDraft).toHaveBeenCalledWith({ body: 1 });
  });

  it.each<[string, Hit | null, string, string]>([
    ['a region', { kind: 'region', sketch: 's1', index: 0, point: [0, 0, 0] }, 'Edit Sketch', 'Start 2D Sketch'],
    ['nothing', null, 'Home View', 'Start 2D Sketch'],
    [
      'an origin plane',
      { kind: 'plane', plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }, point: [0, 0, 0] },
      'Home View',
      'New Sketch',
    ],
  ])('on %s', (_what, hit, sw, w) => {
    const m = modelMenu({ ...idle, hiddenBodies: [0, 2] }, hit, null, actions());
    expect(m.radial.sw!.label).toBe(sw);
    expect(m.radial.w!.label).toBe(w);
    expect(m.radial.n).toBeUndefined();
    expect(m.list[0].label).toBe('Show all bodies (2 hidden)');
  });

  it('gives OK and Cancel while a command or Measure runs', () => {
    const a = actions();
    const cmd = { kind: 'fillet', draft: { id: 'd', type: 'fillet' } as Feature, pick: 'edge' } as Command;
    const running = modelMenu({ ...idle, command: cmd }, face, null, a);
    expect(labels(running)).toEqual({ e: 'OK', w: 'Cancel' });
    expect(running.list.map((i) => i.label)).not.toContain('Move body 2');
    running.radial.w!.run();
    expect(a.cancelCommand).toHaveBeenCalled();
    const measuring = modelMenu({ ...idle, measure: { pts: [] } }, null, null, a);
    expect(measuring.radial.e!.disabled).toBe(true);
    measuring.radial.w!.run();
    expect(a.endMode).toHaveBeenCalled();
  });
});
