// The sketch marking menu's slots and list, and the sketch tools' labels.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../../model/store';
import { resetStore } from '../../model/store/storeFixture';
import { objectSnapsOn, sketchMenu } from './sketchMenu';
import { toolLabel } from './tools';
import type { SketchToolId } from '../../sketch/toolIds';
import type { SketchMenuActions } from './sketchMenu';

const S = () => useStore.getState();

function editor(): SketchMenuActions {
  return {
    ok: vi.fn(),
    cancel: vi.fn(),
    idle: () => true,
    autoConstrain: vi.fn(),
    driveDimension: vi.fn(),
    editDimension: vi.fn(),
    deleteConstraintsOfSelection: vi.fn(),
    deleteSelection: vi.fn(),
  };
}

const labels = (m: ReturnType<typeof sketchMenu>) =>
  Object.fromEntries(Object.entries(m.radial).map(([slot, item]) => [slot, item!.label]));

beforeEach(() => {
  resetStore();
  S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
  S().setSketchTool('select');
});

describe('sketch marking menu', () => {
  it.each<[string, { busy: boolean; hasSel: boolean; dim?: string }, SketchToolId, Record<string, string>]>([
    [
      'nothing selected',
      { busy: false, hasSel: false },
      'select',
      { e: 'OK', w: 'Cancel', se: 'Finish 2D Sketch', ne: 'Dimension', nw: 'Line', sw: 'Circle' },
    ],
    [
      'a selection',
      { busy: false, hasSel: true },
      'select',
      { e: 'OK', w: 'Cancel', se: 'Finish 2D Sketch', ne: 'Dimension', nw: 'Delete', sw: 'Move / Copy' },
    ],
    [
      'after a tool',
      { busy: false, hasSel: false },
      'arcCenter',
      {
        e: 'OK',
        w: 'Cancel',
        se: 'Finish 2D Sketch',
        ne: 'Dimension',
        n: 'Repeat Center Point Arc',
        nw: 'Line',
        sw: 'Circle',
      },
    ],
    [
      'over a dimension',
      { busy: false, hasSel: true, dim: 'd1' },
      'line',
      {
        e: 'OK',
        w: 'Cancel',
        se: 'Finish 2D Sketch',
        ne: 'Dimension',
        n: 'Edit Dimension',
        nw: 'Delete',
        sw: 'Drive Dimension',
      },
    ],
  ])('with %s', (_name, state, last, want) => {
    expect(labels(sketchMenu(editor(), state, last, vi.fn()))).toEqual(want);
  });

  it('Cancel is disabled when the editor is idle with the select tool', () => {
    expect(sketchMenu(editor(), { busy: false, hasSel: false }, 'select', vi.fn()).radial.w!.disabled).toBe(true);
    expect(sketchMenu(editor(), { busy: true, hasSel: false }, 'select', vi.fn()).radial.w!.disabled).toBe(false);
    S().setSketchTool('line');
    expect(sketchMenu(editor(), { busy: false, hasSel: false }, 'select', vi.fn()).radial.w!.disabled).toBe(false);
  });

  it('the slots run the editor and the tools', () => {
    const ed = editor();
    const m = sketchMenu(ed, { busy: false, hasSel: true, dim: 'd7' }, 'line', vi.fn());
    m.radial.n!.run();
    m.radial.sw!.run();
    m.radial.nw!.run();
    expect(ed.editDimension).toHaveBeenCalledWith('d7');
    expect(ed.driveDimension).toHaveBeenCalledWith('d7');
    expect(ed.deleteSelection).toHaveBeenCalledOnce();
    m.radial.ne!.run();
    expect(S().sketchTool).toBe('dimension');
  });

  it('selection entries of the list need a selection', () => {
    const format = vi.fn();
    const without = sketchMenu(editor(), { busy: false, hasSel: false }, 'select', format).list;
    expect(without.filter((i) => i.disabled).map((i) => i.label)).toEqual([
      'Construction',
      'Centerline',
      'Delete Constraints',
    ]);
    without[0].run();
    expect(S().message).toEqual({ text: 'Select sketch geometry first', level: 'error' });
    const withSel = sketchMenu(editor(), { busy: false, hasSel: true }, 'select', format).list;
    withSel[1].run();
    expect(format).toHaveBeenCalledWith('centerline');
    expect(withSel.map((i) => i.label)).toEqual([
      'Construction',
      'Centerline',
      'Delete Constraints',
      'Fix',
      'Project Geometry',
      '-',
      'Ortho (F8)',
      'Snap to Grid (F9)',
      'Object Snaps',
      '-',
      'Look At Sketch',
      'Zoom All',
      'Finish 2D Sketch',
    ]);
  });

  it('Object Snaps with endpoint and mid on but int off is unchecked; choosing it turns the four on', () => {
    S().setOptions({ snap: { ...S().options.snap, endpoint: true, mid: true, int: false, quad: false } });
    const item = sketchMenu(editor(), { busy: false, hasSel: false }, 'select', vi.fn()).list.find(
      (i) => i.label === 'Object Snaps',
    )!;
    expect(item.check).toBe(false);
    item.run();
    expect(S().options.snap).toMatchObject({ endpoint: true, mid: true, int: true, quad: true });
    expect(objectSnapsOn(S().options.snap)).toBe(true);
    sketchMenu(editor(), { busy: false, hasSel: false }, 'select', vi.fn())
      .list.find((i) => i.label === 'Object Snaps')!
      .run();
    expect(S().options.snap).toMatchObject({ endpoint: false, mid: false, int: false, quad: false });
  });

  it('Ortho and grid entries are checked by their options and toggle them', () => {
    const list = () => sketchMenu(editor(), { busy: false, hasSel: false }, 'select', vi.fn()).list;
    expect(list().find((i) => i.label === 'Ortho (F8)')!.check).toBe(false);
    list()
      .find((i) => i.label === 'Ortho (F8)')!
      .run();
    expect(list().find((i) => i.label === 'Ortho (F8)')!.check).toBe(true);
  });
});

describe('tool labels', () => {
  it.each([
    ['rectCenter', 'Center Rectangle'],
    ['circle', 'Center Point Circle'],
    ['sketchChamfer', 'Chamfer'],
    ['skMirror', 'Mirror'],
    ['circleTangent', 'Tangent Circle'],
    ['notATool', 'NotATool'],
    ['measure', 'Measure'],
  ])('%s reads "%s"', (tool, label) => {
    expect(toolLabel(tool)).toBe(label);
  });
});
