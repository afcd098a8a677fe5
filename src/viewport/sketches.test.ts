// The sketch layer redraws: moved positions reach the drawn buffers in place, any other change draws anew,
// and either way the picture and the pickable curves are those of a fresh drawing.
import { Group } from 'three';
import { describe, expect, it } from 'vitest';
import type { SketchFeature } from '../model/types';
import { SketchBuilder } from '../sketch/builder';
import { sketchGeom } from '../sketch/profiles';
import type { SketchData } from '../sketch/types';
import { objects, picture } from './drawingFixture';
import { fatLines, LineMaterials } from './fatLines';
import { SketchLayer, type SketchEntry } from './sketches';

const plane = {
  origin: [1, 2, 3] as [number, number, number],
  xDir: [0, 1, 0] as [number, number, number],
  normal: [1, 0, 0] as [number, number, number],
};

/** A triangle of lines, a construction diagonal and a lone point; `dx` moves the last corner. */
function sketch(dx: number, extraLine = false): SketchData {
  const b = new SketchBuilder();
  const a = b.point(0, 0);
  const c = b.point(10, 0);
  const d = b.point(5 + dx, 8);
  b.line(a, c);
  b.line(c, d);
  b.line(d, a);
  const m = b.point(5, 1);
  b.line(m, d, true);
  b.point(-3, 4);
  if (extraLine) b.line(a, m);
  return b.sk;
}

const entry = (sk: SketchData, curvePick?: 'lines'): SketchEntry => ({
  f: {
    id: 's1',
    name: 'Sketch1',
    type: 'sketch',
    plane,
    sketch: sk,
    geom: sketchGeom(sk),
    regions: [],
  } as SketchFeature,
  showRegions: false,
  selRegions: [],
  curvePick,
  selCurves: curvePick ? ['l3'] : [],
});

function layer() {
  const mats = new LineMaterials();
  const group = new Group();
  const l = new SketchLayer(group, { lineMat: (c, w, o) => mats.make(c, w, o), fatLines });
  return { group, l };
}

describe('the sketch layer', () => {
  it.each([[undefined], ['lines' as const]])(
    'a move of points (curve picking %s) updates the drawn objects in place and draws what a fresh layer draws',
    (pick) => {
      const moved = layer();
      moved.l.set([entry(sketch(0), pick)]);
      const before = objects(moved.group);
      const old = picture(moved.group);
      moved.l.set([entry(sketch(4), pick)]);
      expect(objects(moved.group).length).toBe(before.length);
      objects(moved.group).forEach((o, i) => expect(o).toBe(before[i]));

      const fresh = layer();
      fresh.l.set([entry(sketch(4), pick)]);
      expect(picture(moved.group)).toEqual(picture(fresh.group));
      expect(picture(moved.group)).not.toEqual(old);
      expect(moved.l.pickCurves).toEqual(fresh.l.pickCurves);
      if (pick) expect(moved.l.pickCurves.length).toBe(4);
    },
  );

  it.each([
    ['a new curve', entry(sketch(4, true))],
    ['another selection of pickable curves', { ...entry(sketch(4), 'lines'), selCurves: ['l4'] }],
    ['another plane', { ...entry(sketch(4)), f: { ...entry(sketch(4)).f, plane: { ...plane, origin: [0, 0, 0] } } }],
  ] as [string, SketchEntry][])('%s draws the sketch anew', (_, next) => {
    const moved = layer();
    moved.l.set([entry(sketch(0), 'lines')]);
    const before = new Set(objects(moved.group));
    moved.l.set([next]);
    expect(objects(moved.group).filter((o) => before.has(o))).toEqual([moved.group]);
    const fresh = layer();
    fresh.l.set([next]);
    expect(picture(moved.group)).toEqual(picture(fresh.group));
    expect(moved.group.children[0].matrix.elements).toEqual(fresh.group.children[0].matrix.elements);
  });
});
