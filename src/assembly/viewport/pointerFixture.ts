// A plain assembly store and a flat fake view for driving the assembly's pointer and keys without WebGL:
// the view looks down -Z, one pixel is one millimetre, and the occurrence under the cursor is chosen by a
// function the test gives.
import type { V3 } from '../../model/types';
import type { SnapPlace } from '../snap';
import { mul } from '../solve/matrix';
import { IDENTITY, type AsmDoc, type Joint, type JointOrigin, type JointType, type Occurrence } from '../types';
import type { AsmPointerState, AsmPointerStore, AsmTool, AsmView, GizmoHandle } from './host';

export function occ(id: string, extra: Partial<Occurrence> = {}): Occurrence {
  return { id, comp: `c${id}`, name: `${id}:1`, T: [...IDENTITY], ...extra };
}

export function joint(id: string, type: JointType, a: string, b: string, extra: Partial<Joint> = {}): Joint {
  const end = (o: string): JointOrigin => ({ occ: o, o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0] });
  return { id, name: id, type, a: end(a), b: end(b), offset: [0, 0, 0], angle: 0, values: [], ...extra };
}

export function asmDoc(occurrences: Occurrence[], joints: Joint[] = []): AsmDoc {
  return {
    components: occurrences.map((o) => ({ id: o.comp, name: o.name.split(':')[0], part: { features: [] } })),
    occurrences,
    joints,
  };
}

export interface Calls {
  commits: { next: AsmDoc; before?: AsmDoc }[];
  toasts: string[];
  picked: JointOrigin[];
  asBuilt: string[];
  moves: { occs: string[]; M: number[] }[];
  edits: string[];
  ok: number;
  cancel: number;
  undo: number;
  redo: number;
  deleted: number;
  started: string[];
}

export function fakeStore(
  doc: AsmDoc,
  tool: AsmTool | null = null,
): AsmPointerStore & { s: AsmPointerState; calls: Calls } {
  const calls: Calls = {
    commits: [],
    toasts: [],
    picked: [],
    asBuilt: [],
    moves: [],
    edits: [],
    ok: 0,
    cancel: 0,
    undo: 0,
    redo: 0,
    deleted: 0,
    started: [],
  };
  const s: AsmPointerState = { doc, editing: null, sel: [], hover: null, tool };
  return {
    s,
    calls,
    get: () => s,
    active: () => !!s.doc && !s.editing,
    keysActive: () => !!s.doc && !s.editing,
    setHover: (h) => (s.hover = h),
    setSel: (sel) => (s.sel = sel),
    setLive: (d) => (s.doc = d),
    commitAsm: (next, before) => {
      calls.commits.push({ next, before });
      s.doc = next;
    },
    pickJointOrigin: (o) => calls.picked.push(o),
    pickAsBuiltOcc: (o) => calls.asBuilt.push(o),
    okTool: () => calls.ok++,
    cancelTool: () => calls.cancel++,
    moveBy: (occs, M) => {
      calls.moves.push({ occs, M });
      const d = s.doc!;
      s.doc = { ...d, occurrences: d.occurrences.map((o) => (occs.includes(o.id) ? { ...o, T: mul(M, o.T) } : o)) };
    },
    editInPlace: (o) => calls.edits.push(o),
    undoAsm: () => calls.undo++,
    redoAsm: () => calls.redo++,
    deleteSelection: () => calls.deleted++,
    startJoint: () => calls.started.push('joint'),
    startMove: () => calls.started.push('move'),
    toast: (t) => calls.toasts.push(t),
  };
}

export interface FakeView extends AsmView {
  orbit: boolean;
  hot: GizmoHandle | null;
  redraws: number;
  centre: V3 | null;
  time: number;
}

/** `occAt` names the occurrence under a cursor position; `places` the snap place there. */
export function fakeView(
  occAt: (x: number, y: number) => string | null,
  places: (x: number, y: number) => SnapPlace | null = () => null,
  handleAt: (x: number, y: number) => GizmoHandle | null = () => null,
): FakeView {
  const v: FakeView = {
    orbit: true,
    hot: null,
    redraws: 0,
    centre: null,
    time: 0,
    onCube: (x, y) => x > 1000 && y < 100,
    occAt: (x, y) => {
      const o = occAt(x, y);
      return o ? { occ: o, point: [x, y, 0] } : null;
    },
    placeAt: places,
    project: (p) => [p[0], p[1]],
    cursor: (x, y) => [x, y],
    rayPlane: (x, y, origin) => [x, y, origin[2]],
    viewDir: () => [0, 0, -1],
    handleAt,
    handleMove: (h, p0, down, cur, step) => {
      const d = [(cur.x - down.x) * step, (cur.y - down.y) * step, 0];
      return [p0[0] + (h.includes('x') ? d[0] : 0), p0[1] + (h.includes('y') ? d[1] : 0), p0[2]];
    },
    handleCentre: () => v.centre,
    setHotHandle: (h) => (v.hot = h),
    setOrbit: (on) => (v.orbit = on),
    frame: (fn) => fn(),
    redraw: () => v.redraws++,
    now: () => v.time,
  };
  return v;
}

const ev = (x: number, y: number, button = 0, mods: { shift?: boolean; ctrl?: boolean } = {}) => ({
  clientX: x,
  clientY: y,
  button,
  shiftKey: !!mods.shift,
  ctrlKey: !!mods.ctrl,
  metaKey: false,
});

/** A press, moves through the points and a release at the last one. */
export function gesture(
  p: {
    down(e: ReturnType<typeof ev>): boolean;
    move(e: ReturnType<typeof ev>): boolean;
    up(e: ReturnType<typeof ev>): boolean;
  },
  points: [number, number][],
  button = 0,
  mods: { shift?: boolean; ctrl?: boolean } = {},
): boolean {
  const [first] = points;
  const used = p.down(ev(first[0], first[1], button, mods));
  for (const [x, y] of points.slice(1)) p.move(ev(x, y, button, mods));
  const last = points[points.length - 1];
  p.up(ev(last[0], last[1], button, mods));
  return used;
}

export { ev };
