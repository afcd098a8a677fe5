// The tool-tip parts of the form tools: each primitive and a face drawn by hand as a form body, and for each
// cage operation the form before it and the same form after it (the operation replaces the form, so the
// picture after shows the changed form alone). Y is up: primitives stand on the ground plane.
import {
  PRIM_DEFAULTS,
  allEdges,
  bridge,
  deleteSel,
  edgeMap,
  faceNormal,
  fillHole,
  flatten,
  frameOf,
  insertEdgeLoop,
  moveVerts,
  noSel,
  placeCage,
  primitive,
  selEdges,
  setCrease,
  subdivideFaces,
  weld,
  type Cage,
  type PrimKind,
} from '../../src/form/cage';
import { ek } from '../../src/form/acc/key';
import { FORM_TOOLS } from '../../src/form/tools';
import type { V3 } from '../../src/model/types';
import { GROUND, type TipTool } from './tools';

type Feature = TipTool['before'][number];

const form = (cage: Cage): Feature => ({
  id: 'g1',
  name: 'Form1',
  type: 'form',
  verts: cage.verts,
  faces: cage.faces,
  ...(cage.creases.length ? { creases: cage.creases } : {}),
});

const placed = (kind: PrimKind, patch: Partial<(typeof PRIM_DEFAULTS)[PrimKind]> = {}): Cage =>
  placeCage(primitive({ ...PRIM_DEFAULTS[kind], ...patch }), frameOf(GROUND));

/** The faces of a cage whose normal is nearest this direction. */
const facing = (c: Cage, n: V3): number[] =>
  c.faces.flatMap((_, f) => {
    const m = faceNormal(c, f);
    return m[0] * n[0] + m[1] * n[1] + m[2] * n[2] > 0.9 ? [f] : [];
  });

const vertsOf = (c: Cage, faces: number[]) => [...new Set(faces.flatMap((f) => c.faces[f]))];

/** The form before a tool and after it. */
const change = (key: string, before: Cage, after: Cage): TipTool => ({
  key,
  before: [form(before)],
  added: [form(after)],
  after: [form(after)],
});

const shape = (key: string, cage: Cage): TipTool => ({ key, before: [], added: [form(cage)] });

/** A flat strip of n quads along X at height y, wound to face up (or down). */
function strip(n: number, y: number, up: boolean, z0 = 0): Cage {
  const verts: V3[] = [];
  for (let i = 0; i <= n; i++) verts.push([i * 15 - (n * 15) / 2, y, z0], [i * 15 - (n * 15) / 2, y, z0 + 15]);
  const faces: number[][] = [];
  for (let i = 0; i < n; i++) {
    const q = [2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2];
    faces.push(up ? q : [...q].reverse());
  }
  return { verts, faces, creases: [] };
}

export function formTips(): TipTool[] {
  const box = placed('box');
  const top = facing(box, [0, 1, 0]);
  const raised = moveVerts(
    box,
    new Map(vertsOf(box, top).map((v) => [v, [box.verts[v][0], box.verts[v][1] + 20, box.verts[v][2]] as V3])),
    null,
  );
  const vertical = allEdges(box).find((k) => {
    const [a, b] = k.split(',').map(Number);
    return box.verts[a][0] === box.verts[b][0] && box.verts[a][2] === box.verts[b][2];
  })!;
  const topRim = selEdges(box, { ...noSel(), faces: top });
  const creased = setCrease(box, topRim, true);
  const middle = box.verts.findIndex((p) => p[0] === 0 && p[1] === 20 && p[2] === 0);
  const bumped = moveVerts(box, new Map([[middle, [0, 38, 0] as V3]]), null);
  const tube = placed('cylinder', { caps: false });
  const rim = allEdges(tube).find(
    (k) => edgeMap(tube).get(k)!.length === 1 && k.split(',').every((v) => tube.verts[+v][1] > 0),
  )!;
  const lower = strip(2, 0, true);
  const upper = strip(2, 25, false);
  const pair = {
    verts: [...lower.verts, ...upper.verts],
    faces: [...lower.faces, ...upper.faces.map((f) => f.map((v) => v + lower.verts.length))],
    creases: [],
  };
  const n = lower.verts.length;
  const front = (base: number) => [0, 2, 4].map((i) => base + i);
  const run = (ix: number[]) => ix.slice(1).map((v, i) => ek(ix[i], v));
  const topEdge = topRim[0].split(',').map(Number);
  const drawn: Cage = {
    verts: [
      [-15, 0, -15],
      [0, 0, -15],
      [15, 0, -15],
      [-15, 0, 0],
      [0, 0, 0],
      [15, 0, 0],
      [-15, 0, 15],
      [0, 0, 15],
    ],
    faces: [
      [0, 3, 4, 1],
      [1, 4, 5, 2],
      [3, 6, 7, 4],
    ],
    creases: [],
  };
  const T = FORM_TOOLS;
  return [
    ...(['box', 'plane', 'cylinder', 'sphere', 'torus', 'quadball'] as const).map((k) => shape(T[k].key, placed(k))),
    shape(T.face.key, drawn),
    change(T.edit.key, box, raised),
    change(T.insertEdge.key, box, insertEdgeLoop(box, vertical, 0.85).cage),
    change(
      T.subdivide.key,
      box,
      subdivideFaces(
        box,
        box.faces.map((_, f) => f),
      ).cage,
    ),
    change(T.bridge.key, pair, bridge(pair, [...run(front(0)), ...run(front(n))])!),
    change(T.fillHole.key, tube, fillHole(tube, { ...noSel(), edges: [rim] })!.cage),
    change(T.weld.key, box, weld(box, topEdge)!),
    change(T.delete.key, box, deleteSel(box, { ...noSel(), faces: top })),
    change(T.crease.key, box, creased),
    change(T.uncrease.key, creased, setCrease(creased, topRim, false)),
    change(T.flatten.key, bumped, flatten(bumped, vertsOf(bumped, top), null)),
  ];
}
