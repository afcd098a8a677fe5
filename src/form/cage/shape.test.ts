// Crease edges and flattening, with and without symmetry.
import { describe, expect, it } from 'vitest';
import { ek } from '../acc/key';
import type { Cage, Selection, V3 } from './model';
import { cross, dot, frameOf, noSel, norm, sub, toLocal, toWorld } from './model';
import { flatten, selEdges, setCrease } from './shape';
import { symmetryMap } from './symmetry';
import { strip } from './testCages';

const sel = (s: Partial<Selection>): Selection => ({ ...noSel(), ...s });

describe('selEdges', () => {
  it.each<[string, Selection, string[]]>([
    ['selected edges that are edges', sel({ edges: [ek(1, 4), ek(0, 5)] }), [ek(1, 4)]],
    ['edges between selected vertices', sel({ verts: [0, 1, 2, 4] }), [ek(0, 1), ek(1, 4), ek(1, 2)]],
    ['the sides of selected faces', sel({ faces: [1] }), [ek(1, 2), ek(2, 5), ek(4, 5), ek(1, 4)]],
    ['each edge once', sel({ edges: [ek(1, 4)], faces: [0] }), [ek(1, 4), ek(0, 1), ek(3, 4), ek(0, 3)]],
  ])('gives %s', (_what, s, keys) => expect(selEdges(strip(2), s).sort()).toEqual([...keys].sort()));
});

describe('setCrease', () => {
  it('adds creases once and removes them whatever their order', () => {
    const c: Cage = { ...strip(2), creases: [[4, 1]] };
    const on = setCrease(c, [ek(1, 4), ek(0, 1), ek(0, 1), ek(0, 5)], true);
    expect(on.creases).toEqual([
      [4, 1],
      [0, 1],
    ]);
    expect(setCrease(on, [ek(1, 4)], false).creases).toEqual([[0, 1]]);
    expect(c.creases).toEqual([[4, 1]]);
  });
});

describe('flatten', () => {
  /** A bent quad sheet: its middle row lifted. */
  const bent = (): Cage => {
    const c = strip(2);
    return { ...c, verts: c.verts.map(([x, y]): V3 => [x, y, x === 1 ? 0.6 : 0.1 * y]) };
  };
  /** Whether the vertices lie in the plane of the first three, which must not be in line. */
  const planar = (c: Cage, vs: number[]) => {
    const [o, ...rest] = vs.map((v) => c.verts[v]);
    const normal = norm(cross(sub(rest[0], o), sub(rest[1], o)));
    return rest.every((p) => Math.abs(dot(sub(p, o), normal)) < 1e-9);
  };

  it('presses the vertices into one plane through their centroid', () => {
    const c = bent();
    const all = [0, 2, 3, 1, 4, 5];
    expect(planar(c, all)).toBe(false);
    const out = flatten(c, all, null);
    expect(planar(out, all)).toBe(true);
    const mean = (k: number, x: Cage) => x.verts.reduce((s, v) => s + v[k], 0) / 6;
    [0, 1, 2].forEach((k) => expect(mean(k, out)).toBeCloseTo(mean(k, c), 12));
  });

  it('moves each vertex along the normal of least spread only', () => {
    const c = bent();
    const out = flatten(c, [0, 1, 2, 3, 4, 5], null);
    // the sheet is nearly flat in z, so the moves are nearly vertical
    out.verts.forEach((v, i) => {
      const d = sub(v, c.verts[i]);
      expect(Math.hypot(d[0], d[1])).toBeLessThan(Math.abs(d[2]) * 0.5 + 1e-12);
    });
  });

  it.each([[[]], [[0, 1]], [[0, 0, 1]]])('leaves the cage for the vertices %j', (vs) => {
    expect(flatten(bent(), vs, null)).toEqual(bent());
  });

  it('keeps mirror images mirrored and vertices on the mirror plane on it', () => {
    const frame = frameOf({ origin: [1, 2, 3], xDir: [0, 1, 0], normal: [0, 0, 1] });
    const local: V3[] = [
      [-2, 0, 0],
      [0, 0, 1],
      [2, 0, 0],
      [-2, 1, 0.2],
      [0, 1, 0.9],
      [2, 1, 0.2],
    ];
    const c: Cage = {
      verts: local.map((q) => toWorld(frame, q)),
      faces: [
        [0, 1, 4, 3],
        [1, 2, 5, 4],
      ],
      creases: [],
    };
    const map = symmetryMap(c, frame, { mirror: [true, false, false] });
    const out = flatten(c, [0, 1, 2, 3, 4, 5], map);
    expect(planar(out, [0, 2, 3, 1, 4, 5])).toBe(true);
    const l = out.verts.map((p) => toLocal(frame, p));
    [1, 4].forEach((v) => expect(l[v][0]).toBeCloseTo(0, 9));
    [
      [0, 2],
      [3, 5],
    ].forEach(([a, b]) => {
      expect(l[a][0]).toBeCloseTo(-l[b][0], 9);
      expect(l[a][1]).toBeCloseTo(l[b][1], 9);
      expect(l[a][2]).toBeCloseTo(l[b][2], 9);
    });
  });
});
