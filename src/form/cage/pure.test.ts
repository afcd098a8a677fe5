// Every cage function leaves the cage it is given as it was, so the session can keep earlier cages for undo.
import { describe, expect, it } from 'vitest';
import { ek } from '../acc/key';
import * as cage from './index';
import type { Cage } from './model';
import { prim } from './testCages';

/** The cage frozen all the way down: a write into it throws. */
function frozen(c: Cage): Cage {
  c.verts.forEach((v) => Object.freeze(v));
  c.faces.forEach((f) => Object.freeze(f));
  c.creases.forEach((k) => Object.freeze(k));
  Object.freeze(c.verts);
  Object.freeze(c.faces);
  Object.freeze(c.creases);
  return Object.freeze(c);
}

const base = (): Cage => ({
  ...prim('cylinder', { caps: false }),
  creases: [
    [0, 1],
    [8, 9],
  ],
});
const frame = cage.frameOf({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
const sym = cage.symmetryMap(base(), frame, { mirror: [false, true, false] });
const sel = { verts: [0, 9], edges: [ek(8, 9), ek(0, 1)], faces: [3, 4] };

describe('cage functions', () => {
  it.each<[string, (c: Cage) => unknown]>([
    ['cloneCage', (c) => cage.cloneCage(c)],
    ['placeCage', (c) => cage.placeCage(c, frame)],
    ['merge', (c) => cage.merge(c, c)],
    ['compact', (c) => cage.compact(c)],
    ['edgeLoop', (c) => cage.edgeLoop(c, ek(8, 9))],
    ['edgeRing', (c) => cage.edgeRing(c, ek(8, 9))],
    ['moveVerts', (c) => cage.moveVerts(c, new Map([[9, [1, 2, 3]]]), sym)],
    ['symSelection', (c) => cage.symSelection(c, sel, sym)],
    ['extrudeFaces', (c) => cage.extrudeFaces(c, [3, 4])],
    ['extrudeEdges', (c) => cage.extrudeEdges(c, [ek(0, 1)])],
    ['insertEdgeLoop', (c) => cage.insertEdgeLoop(c, ek(0, 8))],
    ['subdivideFaces', (c) => cage.subdivideFaces(c, [3, 4])],
    ['deleteSel', (c) => cage.deleteSel(c, sel)],
    ['fillHole', (c) => cage.fillHole(c, sel)],
    ['bridge', (c) => cage.bridge(c, [ek(0, 1), ek(1, 2), ek(16, 17), ek(17, 18)])],
    ['weld', (c) => cage.weld(c, [0, 1])],
    ['setCrease', (c) => cage.setCrease(c, [ek(1, 2)], true)],
    ['flatten', (c) => cage.flatten(c, [0, 1, 2, 9, 10], sym)],
  ])('%s leaves its cage untouched', (_name, run) => {
    const c = frozen(base());
    expect(run(c)).toBeTruthy();
    expect(c).toEqual(base());
  });
});
