import { describe, expect, it } from 'vitest';
import type { Command, PickMode } from '../../model/store/state';
import type { Feature, SketchFeature, V3 } from '../../model/types';
import type { RebuildResult } from '../../kernel/bundle';
import type { Hit, PickFlags } from '../geom/pickRules';
import { clickModifier, onHit, toggleIn, wantFor, type ClickState, type Modifier, type PickAction } from './picks';
import { boxMesh, cylinderMesh, sketchWith } from './meshFixture';

const line = (id: string, extra: Partial<SketchFeature['geom'][number]> = {}) => ({
  id,
  k: 'line' as const,
  a: [0, 0] as [number, number],
  b: [0, 10] as [number, number],
  construction: false,
  ...extra,
});

const sketch = (id: string, geom: SketchFeature['geom'] = []): SketchFeature => sketchWith(id, { geom });

const features: Feature[] = [
  sketch('s1', [line('a'), line('b', { construction: true })]),
  sketch('s2', [line('c'), line('d')]),
  {
    id: 'k3',
    name: '3D Sketch1',
    type: 'sketch3d',
    points: [
      [0, 0, 0],
      [0, 0, 5],
    ],
  },
];
const bodies = [boxMesh(), cylinderMesh(5, 0, 20)];
const result = {
  features: [],
  bodies: [{ key: 'b1' }, { key: 'b2', surface: true }],
  meshes: bodies,
} as unknown as RebuildResult;

function command(kind: Command['kind'], draft: Record<string, unknown>, pick: PickMode, extra: Partial<Command> = {}) {
  return { kind, draft: { id: 'd', name: 'D', type: kind, ...draft } as Feature, pick, ...extra } as Command;
}

function state(c: Command | null, over: Partial<ClickState> = {}): ClickState {
  return {
    mode: 'model',
    env: 'model',
    measure: null,
    pickingSketchPlane: false,
    command: c,
    context: () => (c ? { command: c, bodies, features, unit: 'mm', result } : null),
    ...over,
  };
}

const draftOf = (a: PickAction) => (a && a.do === 'draft' ? a.draft : undefined);
const region = (sk: string, index: number): Hit => ({ kind: 'region', sketch: sk, index, point: [0, 0, 0] });
const sketchLine = (sk: string, geom: string): Hit => ({ kind: 'sketchLine', sketch: sk, geom, point: [0, 0, 0] });
const face = (body: number, index: number, point: V3, normal?: V3): Hit => ({
  kind: 'face',
  body,
  index,
  point,
  ...(normal ? { normal } : {}),
});
const edge = (body: number, index: number, point: V3): Hit => ({ kind: 'edge', body, index, point });
const topPlane = { origin: [0, 0, 0] as V3, xDir: [1, 0, 0] as V3, normal: [0, 1, 0] as V3 };

describe('click modifiers and list toggles', () => {
  it.each<[string, { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }, boolean, Modifier]>([
    ['Ctrl', { ctrlKey: true, metaKey: false, shiftKey: true }, true, 'remove'],
    ['Cmd', { ctrlKey: false, metaKey: true, shiftKey: false }, false, 'remove'],
    ['Shift', { ctrlKey: false, metaKey: false, shiftKey: true }, true, 'add'],
    ['nothing in a command', { ctrlKey: false, metaKey: false, shiftKey: false }, true, 'toggle'],
    ['nothing without a command', { ctrlKey: false, metaKey: false, shiftKey: false }, false, 'replace'],
  ])('%s', (_what, keys, running, want) => {
    expect(clickModifier(keys, running)).toBe(want);
  });

  it.each<[Modifier, number, number[]]>([
    ['toggle', 2, [1, 3]],
    ['toggle', 4, [1, 2, 3, 4]],
    ['add', 2, [1, 2, 3]],
    ['add', 4, [1, 2, 3, 4]],
    ['remove', 2, [1, 3]],
    ['remove', 4, [1, 2, 3]],
    ['replace', 2, [1, 3]],
  ])('%s of %s in [1, 2, 3]', (m, item, want) => {
    expect(toggleIn([1, 2, 3], item, m, (a, b) => a === b)).toEqual(want);
  });
});

describe('what may be picked', () => {
  const flagsOf = (kind: Command['kind'], pick: PickMode, draft: Record<string, unknown> = {}) =>
    wantFor(state(command(kind, draft, pick)));
  const keys = (f: PickFlags) =>
    Object.entries(f)
      .filter(([, v]) => v === true)
      .map(([k]) => k)
      .sort();

  it.each<[string, Command['kind'], PickMode, Record<string, unknown>, string[]]>([
    ['profiles', 'extrude', 'region', { sketch: 's1', regions: [] }, ['regions']],
    ['a revolve axis', 'revolve', 'axis', {}, ['axes']],
    ['a sweep path, 3D sketches too', 'sweep', 'path', {}, ['axes', 'sketch3d']],
    ['a rib path, sketch lines only', 'rib', 'path', {}, ['axes']],
    ['surface curves', 'extrude', 'curves', {}, ['axes']],
    ['a thread face', 'thread', 'cylinder', {}, ['faces']],
    ['3D sketch points', 'sketch3d', 'point3d', {}, ['edges', 'faces']],
    ['editing 3D sketch points', 'sketch3d', 'edit3d', {}, []],
    ['a work axis reference', 'workAxis', 'axisRef', {}, ['axes', 'edges', 'faces', 'planes', 'sketch3d', 'workAxes']],
    ['a pattern axis', 'patternCirc', 'axisRef', {}, ['edges', 'faces']],
    ['a fixed plane', 'draft', 'fixedPlane', {}, ['faces', 'planes']],
    ['fillet edges', 'fillet', 'edge', {}, ['edges']],
    ['shell faces', 'shell', 'face', {}, ['faces']],
    ['hole centres', 'hole', 'facePoint', {}, ['faces']],
    ['a work plane base', 'workPlane', 'plane', {}, ['axes', 'edges', 'faces', 'planes', 'sketch3d', 'workAxes']],
    ['a mirror plane', 'mirror', 'plane', {}, ['faces', 'planes']],
    ['nothing for combine', 'combine', 'none', {}, []],
  ])('%s', (_what, kind, pick, draft, want) => {
    expect(keys(flagsOf(kind, pick, draft))).toEqual(want);
  });

  it('prefers the sketch whose profiles are already picked, and never picks a work feature itself', () => {
    expect(flagsOf('extrude', 'region', { sketch: 's1', regions: [0] }).preferSketch).toBe('s1');
    expect(flagsOf('workPlane', 'plane').skipWork).toBe('d');
    expect(flagsOf('workAxis', 'axisRef').skipWork).toBe('d');
  });

  it.each<[string, Partial<ClickState>, string[]]>([
    ['nothing in sketch mode', { mode: 'sketch' }, []],
    ['nothing while rendering', { env: 'render' }, []],
    ['faces and edges while measuring', { measure: { pts: [] } }, ['edges', 'faces']],
    ['faces and planes while a sketch plane is chosen', { pickingSketchPlane: true }, ['faces', 'planes']],
    ['anything without a command', {}, ['edges', 'faces', 'planes', 'regions']],
  ])('%s', (_what, over, want) => {
    expect(keys(wantFor(state(null, over)))).toEqual(want);
  });
});

describe('what a pick does outside a command', () => {
  it('adds a measure point named after the face type, with the normal of a flat face', () => {
    const act = onHit(face(0, 3, [5, 10, 5], [0, 1, 0]), 'replace', state(null, { measure: { pts: [] } }));
    expect(act).toEqual({ do: 'measure', p: [5, 10, 5], label: 'face (other)', normal: [0, 1, 0] });
    const labelled = onHit(
      { ...face(1, 0, [5, 3, 0]), label: 'cylinder' },
      'replace',
      state(null, { measure: { pts: [] } }),
    );
    expect(labelled).toEqual({ do: 'measure', p: [5, 3, 0], label: 'face (cylinder)' });
  });

  it('starts a sketch on a plane or a flat face, and refuses a curved face', () => {
    const s = state(null, { pickingSketchPlane: true });
    expect(onHit({ kind: 'plane', plane: topPlane, work: 'wp1', point: [0, 0, 0] }, 'replace', s)).toEqual({
      do: 'sketch',
      plane: topPlane,
      onPlane: 'wp1',
    });
    const flat = onHit(face(0, 3, [5, 10, 5], [0, 1, 0]), 'replace', s);
    expect(flat).toMatchObject({ do: 'sketch', attach: { point: [5, 10, 5], normal: [0, 1, 0] } });
    expect(flat && flat.do === 'sketch' && flat.plane.origin).toEqual([0, 10, 0]);
    expect(onHit(face(1, 0, [5, 3, 0]), 'replace', s)).toEqual({ do: 'toast', text: 'Pick a planar face' });
  });

  it('selects with the modifier, and clears on a miss', () => {
    const hit = { ...face(0, 3, [5, 10, 5], [0, 1, 0]), label: 'plane' };
    expect(onHit(hit, 'replace', state(null))).toEqual({
      do: 'select',
      sel: { kind: 'face', body: 0, index: 3, point: [5, 10, 5], normal: [0, 1, 0], label: 'plane' },
      additive: false,
    });
    expect(onHit(hit, 'add', state(null))).toMatchObject({ additive: 'add' });
    expect(onHit(hit, 'remove', state(null))).toMatchObject({ additive: 'remove' });
    expect(onHit(null, 'replace', state(null))).toEqual({ do: 'clear' });
    expect(onHit(null, 'toggle', state(command('fillet', { edges: [] }, 'edge')))).toBeNull();
  });
});

describe('what a pick does to the running command', () => {
  const apply = (c: Command, hit: Hit, m: Modifier = 'toggle') => onHit(hit, m, state(c));

  describe('profiles', () => {
    const extrude = (regions: number[], start?: Record<string, unknown>, editId?: string) =>
      command('extrude', { sketch: 's1', regions }, 'region', {
        ...(start ? { start: { type: 'extrude', sketch: 's1', ...start } as Feature } : {}),
        ...(editId ? { editId } : {}),
      });

    it('confirms a profile chosen at the start on the first click, and removes it on the second', () => {
      const c = extrude([0], { regions: [0] });
      const first = apply(c, region('s1', 0));
      expect(first).toMatchObject({ do: 'draft', start: { regions: [] } });
      expect(draftOf(first)).toBeUndefined();
      const confirmed = { ...c, start: { ...c.start!, regions: [] } as Feature };
      expect(draftOf(apply(confirmed, region('s1', 0)))).toEqual({ regions: [] });
    });

    it.each<[string, Command, Hit, Modifier, unknown]>([
      ['toggles another profile in', extrude([0]), region('s1', 2), 'toggle', { regions: [0, 2] }],
      ['Ctrl never adds', extrude([0]), region('s1', 2), 'remove', { regions: [0] }],
      ['moves to another sketch', extrude([0]), region('s2', 1), 'toggle', { sketch: 's2', regions: [1] }],
      [
        'an edited feature toggles at once',
        extrude([0], { regions: [0] }, 'x'),
        region('s1', 0),
        'toggle',
        { regions: [] },
      ],
    ])('%s', (_what, c, hit, m, want) => {
      expect(draftOf(apply(c, hit, m))).toEqual(want);
    });

    it('ignores Ctrl on another sketch, and gives a revolve moving sketches that sketch’s axis line', () => {
      expect(apply(extrude([0]), region('s2', 1), 'remove')).toBeNull();
      const rev = command('revolve', { sketch: 's2', regions: [0], axis: 'c' }, 'region');
      expect(draftOf(apply(rev, region('s1', 0)))).toEqual({ sketch: 's1', regions: [0], axis: 'b' });
      const back = command('revolve', { sketch: 's1', regions: [0], axis: 'b' }, 'region');
      // no line marked as axis or construction: the first line
      expect(draftOf(apply(back, region('s2', 0)))).toEqual({ sketch: 's2', regions: [0], axis: 'c' });
    });

    it('toggles loft sections in click order', () => {
      const loft = command('loft', { sections: [{ sketch: 's1', region: 0 }] }, 'region');
      expect(draftOf(apply(loft, region('s2', 0)))).toEqual({
        sections: [
          { sketch: 's1', region: 0 },
          { sketch: 's2', region: 0 },
        ],
      });
      expect(draftOf(apply(loft, region('s1', 0)))).toEqual({ sections: [] });
    });
  });

  describe('paths, rails, curves and axis lines', () => {
    it('toggles a path curve on its sketch and starts over on another', () => {
      const rib = command('rib', { path: { sketch: 's1', geom: ['a'] } }, 'path');
      expect(draftOf(apply(rib, sketchLine('s1', 'b')))).toEqual({ path: { sketch: 's1', geom: ['a', 'b'] } });
      expect(draftOf(apply(rib, sketchLine('s1', 'a')))).toEqual({ path: { sketch: 's1', geom: [] } });
      expect(draftOf(apply(rib, sketchLine('s2', 'c')))).toEqual({ path: { sketch: 's2', geom: ['c'] } });
      expect(apply(rib, sketchLine('s2', 'c'), 'remove')).toBeNull();
    });

    it('takes a whole 3D sketch as a sweep path, and Ctrl on it drops it', () => {
      const sweep = command('sweep', { sketch: 's1', regions: [0], path: { sketch: 's2', geom: ['c'] } }, 'path');
      const k3: Hit = { kind: 'sketch3d', sketch: 'k3', index: 0, point: [0, 0, 1] };
      expect(draftOf(apply(sweep, k3))).toEqual({ path: { sketch: 'k3', geom: [] } });
      const on3d = command('pipe', { path: { sketch: 'k3', geom: [] } }, 'path');
      expect(draftOf(apply(on3d, k3, 'remove'))).toEqual({ path: { sketch: '', geom: [] } });
    });

    it('fills rail 1, hands over to rail 2 when it starts on a new sketch, and fills rail 2 when active', () => {
      const empty = { sketch: '', geom: [] };
      const loft = command('smLoft', { path: empty, path2: empty }, 'path');
      expect(draftOf(apply(loft, sketchLine('s1', 'a')))).toEqual({ path: { sketch: 's1', geom: ['a'] }, rail: 2 });
      const second = command('smLoft', { path: { sketch: 's1', geom: ['a'] }, path2: empty, rail: 2 }, 'path');
      expect(draftOf(apply(second, sketchLine('s2', 'c')))).toEqual({ path2: { sketch: 's2', geom: ['c'] } });
    });

    it('picks surface curves and gives a revolve on a new sketch its marked line as axis', () => {
      const ext = command('extrude', { sketch: 's1', regions: [0], curves: ['a'], surface: true }, 'curves');
      expect(draftOf(apply(ext, sketchLine('s1', 'b')))).toEqual({ curves: ['a', 'b'], regions: [] });
      const rev = command('revolve', { sketch: 's2', regions: [], curves: [], axis: 'c', surface: true }, 'curves');
      expect(draftOf(apply(rev, sketchLine('s1', 'a')))).toEqual({
        sketch: 's1',
        curves: ['a'],
        regions: [],
        axis: 'b',
      });
      expect(draftOf(apply(rev, sketchLine('s2', 'd'), 'remove'))).toEqual({ curves: [], regions: [] });
    });

    it('takes a sketch line as the axis and goes on to the profile', () => {
      const rev = command('revolve', { sketch: 's1', regions: [], axis: '' }, 'axis');
      expect(apply(rev, sketchLine('s2', 'd'))).toEqual({
        do: 'draft',
        draft: { axis: 'd', sketch: 's2' },
        pick: 'region',
      });
    });
  });

  describe('edges and faces kept by point', () => {
    it('toggles a fillet edge found again by its stored point; Shift keeps it, Ctrl removes it', () => {
      const kept = { body: 0, p: [5, 0, 0] as V3, d: [1, 0, 0] as V3 };
      const fillet = command('fillet', { radius: 2, edges: [kept] }, 'edge');
      // a click elsewhere on the same edge is the same edge
      const again = edge(0, 0, [2, 0, 0]);
      expect(draftOf(apply(fillet, again))).toEqual({ edges: [] });
      expect(draftOf(apply(fillet, again, 'add'))).toEqual({ edges: [kept] });
      expect(draftOf(apply(fillet, again, 'remove'))).toEqual({ edges: [] });
      const other = draftOf(apply(fillet, edge(0, 6, [10, 5, 0]))) as { edges: unknown[] };
      // a new pick names its body by its key too, so a body added earlier in the list leaves it on its body
      expect(other.edges).toEqual([kept, { body: 0, bodyKey: 'b1', p: [10, 5, 0], d: [0, 1, 0] }]);
    });

    it('sets the one edge of a flange', () => {
      const flange = command('smFlange', { edge: null, angle: 90, length: 20 }, 'edge');
      expect(draftOf(apply(flange, edge(0, 0, [5, 0, 0])))).toEqual({
        edge: { body: 0, bodyKey: 'b1', p: [5, 0, 0], d: [1, 0, 0] },
      });
      expect(apply(flange, face(0, 3, [5, 10, 5], [0, 1, 0]))).toBeNull();
    });

    it('toggles shell faces by their stored points', () => {
      const shell = command('shell', { thickness: 2, faces: [{ body: 0, p: [5, 10, 5], d: [0, 1, 0] }] }, 'face');
      expect(draftOf(apply(shell, face(0, 3, [1, 10, 1], [0, 1, 0])))).toEqual({ faces: [] });
      expect(draftOf(apply(shell, face(0, 0, [0, 5, 5], [-1, 0, 0])))).toEqual({
        faces: [
          { body: 0, p: [5, 10, 5], d: [0, 1, 0] },
          { body: 0, bodyKey: 'b1', p: [0, 5, 5], d: [-1, 0, 0] },
        ],
      });
    });

    it('moves another body, and keeps the translation on the same one', () => {
      const move = command('moveBody', { body: 0, translate: [3, 0, 0] }, 'face');
      expect(draftOf(apply(move, face(1, 0, [5, 3, 0])))).toEqual({ body: 1, translate: [0, 0, 0] });
      expect(apply(move, face(0, 3, [5, 10, 5], [0, 1, 0]))).toBeNull();
    });

    it('stitches surface bodies only', () => {
      const stitch = command('stitch', { bodies: [] }, 'face');
      expect(apply(stitch, face(0, 3, [5, 10, 5], [0, 1, 0]))).toEqual({
        do: 'toast',
        text: 'That is a solid - Stitch joins surface bodies',
      });
      expect(draftOf(apply(stitch, face(1, 0, [5, 3, 0])))).toEqual({ bodies: [1] });
      const one = command('stitch', { bodies: [1] }, 'face');
      expect(draftOf(apply(one, face(1, 0, [5, 3, 0]), 'add'))).toEqual({ bodies: [1] });
    });

    it('threads a round face and refuses a flat one', () => {
      const thread = command('thread', { body: 0, radius: 0 }, 'cylinder');
      expect(apply(thread, face(0, 3, [5, 10, 5], [0, 1, 0]))).toEqual({
        do: 'toast',
        text: 'Pick a cylindrical face (shaft or hole)',
      });
      expect(draftOf(apply(thread, face(1, 0, [5, 3, 0])))).toMatchObject({ body: 1, radius: 5, external: true });
    });
  });

  describe('points, planes and axes', () => {
    it('places hole centres on one face direction, starting over on a new one', () => {
      const hole = command('hole', { body: 0, positions: [[2, 10, 2]], normal: [0, 1, 0], sketch: 's1' }, 'facePoint');
      expect(draftOf(apply(hole, face(0, 3, [6, 10, 6], [0, 1, 0])))).toEqual({
        positions: [
          [2, 10, 2],
          [6, 10, 6],
        ],
        positionIds: [expect.any(String), expect.any(String)],
        sketch: undefined,
        body: 0,
        normal: [0, 1, 0],
      });
      expect(draftOf(apply(hole, face(0, 1, [10, 4, 4], [1, 0, 0])))).toMatchObject({ positions: [[10, 4, 4]] });
      expect(draftOf(apply(hole, face(1, 3, [6, 10, 6], [0, 1, 0])))).toMatchObject({
        positions: [[6, 10, 6]],
        body: 1,
      });
      expect(apply(hole, face(1, 0, [5, 3, 0]))).toEqual({ do: 'toast', text: 'Holes need a planar face' });
    });

    it("keeps the hole centres' names beside them: a new centre has none, starting over drops them", () => {
      const hole = command(
        'hole',
        { body: 0, positions: [[2, 10, 2]], positionNames: ['e1:end'], normal: [0, 1, 0] },
        'facePoint',
      );
      expect(draftOf(apply(hole, face(0, 3, [6, 10, 6], [0, 1, 0])))).toMatchObject({
        positions: [
          [2, 10, 2],
          [6, 10, 6],
        ],
        positionNames: ['e1:end', ''],
      });
      expect(draftOf(apply(hole, face(0, 1, [10, 4, 4], [1, 0, 0])))).toEqual(
        expect.objectContaining({ positions: [[10, 4, 4]], positionNames: undefined }),
      );
    });

    it("keeps the hole centres' ids: a new centre gets one of its own", () => {
      const hole = command(
        'hole',
        { body: 0, positions: [[2, 10, 2]], positionIds: ['k1'], normal: [0, 1, 0] },
        'facePoint',
      );
      const ids = (draftOf(apply(hole, face(0, 3, [6, 10, 6], [0, 1, 0]))) as { positionIds: string[] }).positionIds;
      expect(ids).toHaveLength(2);
      expect(ids[0]).toBe('k1');
      expect(ids[1]).not.toBe('k1');
    });

    it('builds a three-point plane, refuses points in line, and starts over with a fourth', () => {
      const wp = (pts: V3[]) => command('workPlane', { pts, offset: 0, base: topPlane, plane: topPlane }, 'point3d');
      expect(draftOf(apply(wp([[0, 0, 0]]), face(0, 3, [1, 0, 0])))).toEqual({
        pts: [
          [0, 0, 0],
          [1, 0, 0],
        ],
        method: '3points',
      });
      expect(
        apply(
          wp([
            [0, 0, 0],
            [1, 0, 0],
          ]),
          face(0, 3, [2, 0, 0]),
        ),
      ).toEqual({
        do: 'toast',
        text: 'The three points are in line - pick a point off that line',
      });
      const three = draftOf(
        apply(
          wp([
            [0, 0, 0],
            [1, 0, 0],
          ]),
          face(0, 3, [0, 0, 1]),
        ),
      ) as { base: { normal: V3 } };
      expect(Math.abs(three.base.normal[1])).toBeCloseTo(1, 9);
      expect(
        draftOf(
          apply(
            wp([
              [0, 0, 0],
              [1, 0, 0],
              [0, 0, 1],
            ]),
            face(0, 3, [4, 4, 4]),
          ),
        ),
      ).toEqual({
        pts: [[4, 4, 4]],
        method: '3points',
      });
    });

    it('turns a circular pattern around a bore, a flat face or a straight edge', () => {
      const pc = command('patternCirc', { origin: [0, 0, 0], axis: [0, 0, 1] }, 'axisRef');
      expect(draftOf(apply(pc, face(1, 0, [5, 3, 0])))).toEqual({ origin: [0, 0, 0], axis: [0, 1, 0] });
      expect(draftOf(apply(pc, face(0, 3, [5, 10, 5], [0, 1, 0])))).toEqual({ origin: [5, 10, 5], axis: [0, 1, 0] });
      expect(draftOf(apply(pc, edge(0, 6, [10, 5, 0])))).toEqual({ origin: [10, 0, 0], axis: [0, 10, 0] });
    });

    it('builds a work axis from two points, starts over when finished, and refuses what gives none', () => {
      const wa = (refs: unknown[]) => command('workAxis', { origin: [0, 0, 0], dir: [0, 0, 1], refs }, 'axisRef');
      const corner: Hit = { kind: 'point', point: [0, 0, 0] };
      const one = draftOf(apply(wa([]), corner)) as { refs: unknown[] };
      expect(one.refs).toHaveLength(1);
      const two = draftOf(apply(wa(one.refs), { kind: 'point', point: [0, 10, 0] })) as { dir: V3; origin: V3 };
      expect(two.origin).toEqual([0, 0, 0]);
      expect(Math.abs(two.dir[1])).toBeCloseTo(1, 9);
      const line = draftOf(apply(wa([{ kind: 'line', origin: [0, 0, 0], dir: [1, 0, 0] }]), corner)) as {
        refs: unknown[];
      };
      expect(line.refs).toHaveLength(1);
      expect(apply(wa([]), region('s1', 0))).toEqual({
        do: 'toast',
        text: 'Pick a point, straight or round edge, line, plane or round face',
      });
    });

    it('sets the fixed plane of a draft and goes on to its faces', () => {
      const d = command(
        'draft',
        { faces: [], fixedOrigin: [0, 0, 0], fixedNormal: [0, 1, 0], pull: [0, 1, 0] },
        'fixedPlane',
      );
      expect(apply(d, face(0, 1, [10, 4, 4], [2, 0, 0]))).toEqual({
        do: 'draft',
        draft: { fixedOrigin: [10, 4, 4], fixedNormal: [1, 0, 0], pull: [1, 0, 0] },
        pick: 'face',
      });
      expect(apply(d, face(1, 0, [5, 3, 0]))).toEqual({ do: 'toast', text: 'Pick a plane or a planar face' });
    });

    it('mirrors and splits about a plane or a flat face', () => {
      const mirror = command('mirror', { origin: [0, 0, 0], normal: [1, 0, 0], body: 0 }, 'plane');
      expect(draftOf(apply(mirror, face(1, 3, [5, 10, 5], [0, 1, 0])))).toEqual({
        origin: [5, 10, 5],
        normal: [0, 1, 0],
        body: 1,
      });
      const split = command('split', { origin: [0, 0, 0], normal: [1, 0, 0], body: 0 }, 'plane');
      expect(
        draftOf(apply(split, { kind: 'plane', plane: { ...topPlane, origin: [0, 3, 0] }, point: [1, 3, 1] })),
      ).toEqual({
        origin: [0, 3, 0],
        normal: [0, 1, 0],
      });
    });

    it('sets a work plane base, inclines it about a line, and refuses a face off that line', () => {
      const wp = command('workPlane', { base: topPlane, offset: 2, plane: topPlane, method: 'offset' }, 'plane');
      const based = draftOf(apply(wp, face(0, 3, [5, 10, 5], [0, 1, 0]))) as {
        plane: { origin: V3 };
        baseSrc: unknown;
      };
      expect(based.plane.origin).toEqual([0, 12, 0]);
      expect(based.baseSrc).toEqual({ el: 'face', body: 0, p: [5, 10, 5], d: [0, 1, 0] });
      const inclined = draftOf(apply(wp, edge(0, 0, [5, 0, 0]))) as Record<string, unknown>;
      expect(inclined).toMatchObject({
        method: 'angle',
        angle: 45,
        offset: 0,
        axis: { origin: [0, 0, 0], dir: [10, 0, 0] },
      });
      expect(inclined.axisSrc).toEqual({ el: 'edge', body: 0, p: [5, 0, 0], d: [1, 0, 0] });
      const angled = command(
        'workPlane',
        {
          base: topPlane,
          offset: 0,
          plane: topPlane,
          method: 'angle',
          angle: 30,
          axis: { origin: [0, 0, 0], dir: [1, 0, 0] },
        },
        'plane',
      );
      expect(apply(angled, face(0, 1, [10, 4, 4], [1, 0, 0]))).toEqual({
        do: 'toast',
        text: 'That face does not contain the line the plane turns around - pick a face along the line',
      });
      expect(apply(wp, edge(1, 0, [5, 0, 0]))).toEqual({
        do: 'toast',
        text: 'Pick a straight edge, sketch line, work axis or 3D sketch line',
      });
    });

    it('appends 3D sketch points and sets a work point', () => {
      const k3 = command('sketch3d', { points: [[0, 0, 0]] }, 'point3d');
      expect(draftOf(apply(k3, face(0, 3, [1, 10, 1])))).toEqual({
        points: [
          [0, 0, 0],
          [1, 10, 1],
        ],
      });
      const wpt = command('workPoint', { point: [0, 0, 0] }, 'point3d');
      expect(draftOf(apply(wpt, edge(0, 0, [3, 0, 0])))).toEqual({ point: [3, 0, 0] });
    });
  });
});
