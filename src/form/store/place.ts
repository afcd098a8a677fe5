// Placing in a form session: a primitive with its plane, centre and counts, and a face drawn corner by corner.
import { useStore } from '../../model/store';
import { ORIGIN_PLANES, type PlaneDef, type V3 } from '../../model/types';
import {
  cross,
  dot,
  frameOf,
  merge,
  noSel,
  placeCage,
  primitive,
  PRIM_DEFAULTS,
  sub,
  type Cage,
  type PrimKind,
} from '../cage';
import { change, formState, useForm, type FaceCorner, type FormTool } from './state';

type PrimTool = Extract<FormTool, { kind: 'prim' }>;
type FaceTool = Extract<FormTool, { kind: 'face' }>;

const primTool = (): PrimTool | null => {
  const t = formState().tool;
  return t?.kind === 'prim' ? t : null;
};

/** Starts placing a primitive of this kind, where the one being placed is, else on the ground at the origin. */
export function startPrim(kind: PrimKind): void {
  const was = primTool();
  const d = PRIM_DEFAULTS[kind];
  const tool: PrimTool = {
    kind: 'prim',
    params: { kind, size: [...d.size], faces: [...d.faces], caps: d.caps },
    plane: was ? structuredClone(was.plane) : structuredClone(ORIGIN_PLANES.XZ),
    center: was ? [...was.center] : [0, 0, 0],
    sym: structuredClone(was ? was.sym : formState().sym),
  };
  useForm.setState({ tool, sel: noSel() });
}

/** Starts drawing faces on the ground plane. */
export function startFace(): void {
  useForm.setState({ tool: { kind: 'face', plane: structuredClone(ORIGIN_PLANES.XZ), pts: [] }, sel: noSel() });
}

export function setTool(patch: Partial<Omit<PrimTool, 'kind'>>): void {
  const t = primTool();
  if (t) useForm.setState({ tool: { ...t, ...patch } });
}

export function setFaceTool(patch: Partial<Omit<FaceTool, 'kind'>>): void {
  const t = formState().tool;
  if (t?.kind === 'face') useForm.setState({ tool: { ...t, ...patch } });
}

/** The frame a primitive is placed in: its plane moved to its centre. */
export const toolPlane = (t: PrimTool): PlaneDef => ({ ...t.plane, origin: [...t.center] });

/** The cage of the primitive being placed, in the world. */
export function toolCage(t: PrimTool | null = primTool()): Cage | null {
  return t ? placeCage(primitive(t.params), frameOf(toolPlane(t))) : null;
}

export function cancelTool(): void {
  useForm.setState({ tool: null });
}

/** Accepts the primitive being placed into the form; the form's first one decides its frame and symmetry. */
export function okTool(): void {
  const t = primTool();
  if (!t) {
    cancelTool();
    return;
  }
  const s = formState();
  const first = s.cage.faces.length === 0;
  const placed = toolCage(t)!;
  const extra = first ? { frame: toolPlane(t), sym: structuredClone(t.sym) } : {};
  change(merge(s.cage, placed), noSel(), { ...extra, tool: null });
}

/** The side a→b as a directed key, to find faces running the same way. */
const directed = (a: number, b: number) => `${a}>${b}`;

/** The corners as a loop without repeats of a neighbour (a face may not name one vertex twice in a row). */
function dropRepeats(ix: number[]): number[] {
  const out = ix.filter((v, i) => v !== ix[(i + ix.length - 1) % ix.length]);
  return out.length ? out : ix.slice(0, 1);
}

/** The new face wound like its neighbours, or facing the plane's normal when it touches none. */
export function windFace(cage: Cage, face: number[], normal: V3): number[] {
  const sides = face.map((a, i) => [a, face[(i + 1) % face.length]] as const);
  const runs = new Set<string>();
  for (const f of cage.faces) f.forEach((a, i) => runs.add(directed(a, f[(i + 1) % f.length])));
  if (sides.some(([a, b]) => runs.has(directed(a, b)))) return [...face].reverse();
  if (sides.some(([a, b]) => runs.has(directed(b, a)))) return face;
  const [p0, p1, p2] = face.map((v) => cage.verts[v]);
  return dot(cross(sub(p1, p0), sub(p2, p0)), normal) < 0 ? [...face].reverse() : face;
}

/** A corner of the face being drawn; the fourth makes the face, one undo step, and the tool stays open. */
export function facePoint(corner: FaceCorner): void {
  const t = formState().tool;
  if (t?.kind !== 'face') return;
  const pts = [...t.pts, corner];
  if (pts.length < 4) {
    useForm.setState({ tool: { ...t, pts } });
    return;
  }
  const s = formState();
  const verts = [...s.cage.verts];
  const ix = pts.map((p) => {
    if (typeof p === 'number') return p;
    verts.push([...p]);
    return verts.length - 1;
  });
  if (new Set(ix).size < 3) {
    useStore.getState().toast('The face needs at least three different corners', 'error');
    useForm.setState({ tool: { ...t, pts: [] } });
    return;
  }
  const grown: Cage = { ...s.cage, verts };
  const face = windFace(grown, dropRepeats(ix), t.plane.normal);
  const first = s.cage.faces.length === 0;
  change({ ...grown, faces: [...grown.faces, face] }, noSel(), {
    tool: { ...t, pts: [] },
    ...(first ? { frame: structuredClone(t.plane) } : {}),
  });
}
