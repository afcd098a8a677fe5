import { describe, expect, it } from 'vitest';
import type { Command, PickMode, Sel } from '../../model/store/state';
import type { Feature, PlaneDef } from '../../model/types';
import type { Hit } from '../geom/pickRules';
import { boxMesh, sketchWith } from './meshFixture';
import {
  canvasCursor,
  clickTolerance,
  highlights,
  isClick,
  menuPlace,
  previewGridPlane,
  sceneBackground,
  sketchEntries,
  visibleSketches,
  type CursorState,
  type PressInfo,
} from './wiring';

const region = { loops: [], area: 1, holes: [], poly: [] };
const line = (id: string) => ({
  id,
  k: 'line' as const,
  a: [0, 0] as [number, number],
  b: [1, 0] as [number, number],
  construction: false,
});
const s1 = sketchWith('s1', { regions: [region, region], geom: [line('a'), line('b')] });
const s2 = sketchWith('s2', { regions: [region], geom: [line('c')] });
const s3 = sketchWith('s3', { geom: [line('d')] });
const ext = (sketch: string): Feature =>
  ({ id: `e-${sketch}`, name: 'E', type: 'extrude', sketch, regions: [0] }) as unknown as Feature;

const command = (kind: Command['kind'], draft: Record<string, unknown>, pick: PickMode): Command =>
  ({ kind, draft: { id: 'd', name: 'D', type: kind, ...draft } as Feature, pick }) as Command;

describe('visible sketches', () => {
  it.each<[string, Feature[], string[]]>([
    ['an unused sketch shows', [s1], ['s1']],
    ['a sketch a later feature uses hides', [s1, ext('s1')], []],
    ['a feature before the sketch does not hide it', [ext('s1'), s1], ['s1']],
    ['a used sketch the user showed stays', [{ ...s1, hidden: false }, ext('s1')], ['s1']],
    ['an unused sketch the user hid hides', [{ ...s1, hidden: true }], []],
    ['a suppressed sketch hides', [{ ...s1, suppressed: true }], []],
    [
      'a path sketch hides',
      [s1, { id: 'r', name: 'R', type: 'rib', body: 0, path: { sketch: 's1', geom: [] }, thickness: 1 } as Feature],
      [],
    ],
    [
      'loft section sketches hide',
      [
        s1,
        s2,
        {
          id: 'l',
          name: 'L',
          type: 'loft',
          sections: [
            { sketch: 's1', region: 0 },
            { sketch: 's2', region: 0 },
          ],
          ruled: false,
          operation: 'new',
        } as Feature,
      ],
      [],
    ],
  ])('%s', (_what, features, ids) => {
    expect(visibleSketches(features).map((s) => s.id)).toEqual(ids);
  });
});

describe('sketch entries', () => {
  const base = { env: 'model' as const, mode: 'model' as const, editSketchId: null, selection: [] as Sel[] };

  it('shows the visible sketches with regions and the selected regions without a command', () => {
    const sel: Sel[] = [{ kind: 'region', sketch: 's1', index: 1 }];
    const e = sketchEntries({ ...base, selection: sel, command: null, features: [s1, s2, ext('s2')] });
    expect(e.map((x) => [x.f.id, x.showRegions, x.selRegions])).toEqual([['s1', true, [1]]]);
  });

  it('offers every sketch with regions or curves while profiles are picked, used ones too, but not the open one', () => {
    const c = command('extrude', { sketch: 's2', regions: [0] }, 'region');
    const e = sketchEntries({ ...base, command: c, features: [s1, s2, ext('s2'), s3] });
    expect(e.map((x) => [x.f.id, x.selRegions, x.picking])).toEqual([
      ['s1', [], true],
      ['s2', [0], true],
      ['s3', [], true],
    ]);
    const sketching = sketchEntries({ ...base, mode: 'sketch', editSketchId: 's1', command: null, features: [s1, s2] });
    expect(sketching.map((x) => [x.f.id, x.showRegions])).toEqual([['s2', false]]);
  });

  it('makes the lines of the draft’s sketch pickable for an axis, and marks its axis', () => {
    const c = command('revolve', { sketch: 's1', regions: [0], axis: 'b' }, 'axis');
    const e = sketchEntries({ ...base, command: c, features: [s1, s2] });
    expect(e.map((x) => [x.f.id, x.curvePick, x.selCurves, x.showRegions])).toEqual([
      ['s1', 'lines', ['b'], false],
      ['s2', undefined, undefined, false],
    ]);
  });

  it('marks a path on its sketch and both rails of a lofted flange', () => {
    const sweep = command('sweep', { sketch: 's1', regions: [0], path: { sketch: 's2', geom: ['c'] } }, 'path');
    const e = sketchEntries({ ...base, command: sweep, features: [s1, s2] });
    expect(e.map((x) => [x.f.id, x.curvePick, x.selCurves])).toEqual([
      ['s1', 'curves', undefined],
      ['s2', 'curves', ['c']],
    ]);
    const rails = command(
      'smLoft',
      { path: { sketch: 's1', geom: ['a'] }, path2: { sketch: 's1', geom: ['b'] } },
      'path',
    );
    expect(sketchEntries({ ...base, command: rails, features: [s1] })[0].selCurves).toEqual(['a', 'b']);
  });

  it('shows only the draft’s sketch for a hole, and the sections of a loft on each sketch', () => {
    const hole = command('hole', { sketch: 's2', positions: [] }, 'facePoint');
    expect(sketchEntries({ ...base, command: hole, features: [s1, s2] }).map((x) => x.f.id)).toEqual(['s2']);
    const loft = command(
      'loft',
      {
        sections: [
          { sketch: 's1', region: 1 },
          { sketch: 's2', region: 0 },
        ],
      },
      'region',
    );
    expect(sketchEntries({ ...base, command: loft, features: [s1, s2] }).map((x) => x.selRegions)).toEqual([[1], [0]]);
  });

  it('draws no sketch while rendering', () => {
    expect(sketchEntries({ ...base, env: 'render', command: null, features: [s1] })).toEqual([]);
  });
});

describe('highlights', () => {
  const box = boxMesh();

  it('finds the draft’s stored edges and faces again by point and leaves out what is gone', () => {
    const fillet = {
      id: 'f',
      name: 'F',
      type: 'fillet',
      radius: 1,
      edges: [
        { body: 0, p: [5, 0, 0] },
        { body: 0, p: [5, 0.6, 0] },
      ],
    } as Feature;
    const sel: Sel[] = [
      { kind: 'face', body: 0, index: 3 },
      { kind: 'region', sketch: 's1', index: 0 },
    ];
    expect(highlights(sel, fillet, [box])).toEqual([
      { kind: 'face', body: 0, index: 3 },
      { kind: 'edge', body: 0, index: 0 },
    ]);
    const renumbered = boxMesh([0, 0, 0], [10, 10, 10], [11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
    expect(highlights([], fillet, [renumbered])).toEqual([{ kind: 'edge', body: 0, index: 11 }]);
  });

  it.each<[string, Record<string, unknown>, { kind: string; index: number }[]]>([
    ['shell faces', { type: 'shell', faces: [{ body: 0, p: [5, 10, 5] }] }, [{ kind: 'face', index: 3 }]],
    ['a flange edge', { type: 'smFlange', edge: { body: 0, p: [5, 0, 0] } }, [{ kind: 'edge', index: 0 }]],
    ['nothing for a hole', { type: 'hole', positions: [[5, 10, 5]] }, []],
  ])('%s', (_what, draft, want) => {
    expect(highlights([], { id: 'd', name: 'D', ...draft } as Feature, [box])).toMatchObject(want);
    expect(highlights([], { id: 'd', name: 'D', ...draft } as Feature, [box])).toHaveLength(want.length);
  });
});

describe('clicks', () => {
  const left: PressInfo = { button: 0, alt: false, navMode: false };

  it.each<[string, PressInfo, number]>([
    ['a plain left press', left, 40],
    ['a left press in pan mode', { ...left, navMode: true }, 5],
    ['with Alt', { ...left, alt: true }, 5],
    ['the middle button', { ...left, button: 1 }, 5],
    ['the sketch select tool', { ...left, sketchTool: 'select' }, 5],
    ['a sketch drawing tool', { ...left, sketchTool: 'line' }, 16],
  ])('%s allows %s px', (_what, p, tol) => {
    expect(clickTolerance(p)).toBe(tol);
  });

  it('keeps a plain click that drifted 30 px, but not the same drift in pan mode or by another button', () => {
    expect(isClick(left, 0, 30, 0)).toBe(true);
    expect(isClick({ ...left, navMode: true }, 0, 30, 0)).toBe(false);
    expect(isClick({ ...left, navMode: true }, 0, 3, 3)).toBe(true);
    expect(isClick(left, 2, 0, 0)).toBe(false);
  });

  it('keeps the marking menu inside the view', () => {
    expect(menuPlace(10, 10, 1200, 800)).toEqual({ x: 290, y: 110 });
    expect(menuPlace(1190, 790, 1200, 800)).toEqual({ x: 910, y: 460 });
    expect(menuPlace(600, 300, 1200, 800)).toEqual({ x: 600, y: 300 });
  });
});

describe('the scene background', () => {
  const opts = (colors?: { bgTop?: string; bgBottom?: string }) =>
    ({ colors }) as unknown as Parameters<typeof sceneBackground>[0]['options'];
  it.each<[string, string | undefined, { bgTop?: string; bgBottom?: string } | undefined, boolean, boolean, boolean]>([
    ['the theme background follows a light theme', undefined, undefined, true, true, false],
    ['the theme background follows a dark theme', 'theme', undefined, false, false, false],
    ['a named light background', 'infinityPool', undefined, false, true, true],
    ['a named dark background in a light theme', 'darkSky', undefined, true, false, true],
    ['custom colours, light', 'custom', { bgTop: '#ffffff', bgBottom: '#eeeeee' }, false, true, true],
    ['custom without colours falls back to the theme', 'custom', undefined, true, true, false],
  ])('%s', (_what, background, colors, themeLight, light, css) => {
    const bg = sceneBackground(
      { view: { style: 'shaded', perspective: false, grid: true, background }, options: opts(colors) },
      themeLight,
    );
    expect(bg.light).toBe(light);
    expect(bg.css != null).toBe(css);
  });
});

describe('the preview grid while a sketch plane is chosen', () => {
  const XY: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] };
  const plane: Hit = { kind: 'plane', point: [4, 4, 0], plane: XY, label: 'XY' };
  const top: Hit = { kind: 'face', body: 0, index: 1, point: [2, 10, 3], normal: [0, 1, 0], label: 'plane' };
  const round: Hit = { kind: 'face', body: 0, index: 2, point: [5, 5, 0], label: 'cylinder' };
  const edge: Hit = { kind: 'edge', body: 0, index: 0, point: [0, 10, 0] };
  const choosing = { pickingSketchPlane: true, mode: 'model' as const };

  it.each<[string, typeof choosing, Hit | null, PlaneDef | null]>([
    ['follows a hovered plane', choosing, plane, XY],
    [
      'follows a hovered flat face, on its own plane',
      choosing,
      top,
      { origin: [0, 10, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
    ],
    ['goes for a round face', choosing, round, null],
    ['goes for an edge', choosing, edge, null],
    ['goes with nothing hovered', choosing, null, null],
    ['is not shown when no sketch plane is chosen', { ...choosing, pickingSketchPlane: false }, plane, null],
    ['is not shown over an open sketch', { ...choosing, mode: 'sketch' as never }, plane, null],
  ])('%s', (_, s, hit, want) => {
    expect(previewGridPlane(s, hit)).toEqual(want);
  });

  it('stays the same plane wherever the pointer is on the face', () => {
    const elsewhere = { ...top, point: [-7, 10, 12] as [number, number, number] };
    expect(previewGridPlane(choosing, elsewhere)).toEqual(previewGridPlane(choosing, top));
  });
});

describe('the cursor over the view', () => {
  const none: CursorState = { sketch: false, handle: false, hovered: false, navMode: null };
  it.each<[string, Partial<CursorState>, string]>([
    ['the default over nothing', {}, ''],
    ['a pointer over something pickable', { hovered: true }, 'pointer'],
    ['grab over a handle, even over a pickable face', { handle: true, hovered: true }, 'grab'],
    ['a crosshair in a sketch, whatever else', { sketch: true, handle: true, navMode: 'pan' }, 'crosshair'],
    ['grab in orbit mode', { navMode: 'orbit' }, 'grab'],
    ['move in pan mode', { navMode: 'pan' }, 'move'],
    ['zoom-in in zoom mode', { navMode: 'zoom' }, 'zoom-in'],
    [
      'a pointer over a face in a navigation mode (a click still selects)',
      { navMode: 'zoom', hovered: true },
      'pointer',
    ],
  ])('%s', (_, over, want) => {
    expect(canvasCursor({ ...none, ...over })).toBe(want);
  });
});
