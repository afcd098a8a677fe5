// The assembly view's pointer: hovering, selecting, dragging occurrences freely or as their joints allow,
// dragging the move manipulator and picking joint origins, as one small chart of states over a store and a view.
import { add, sub } from '../../lib/vec3';
import type { V2, V3 } from '../../model/types';
import { fmtLen, unitLabel } from '../../model/units';
import { chooseSnap, type SnapMemory } from '../snap';
import { dirToWorld, mul, toLocal, toWorld, translation } from '../solve/matrix';
import { dragSolve, solve } from '../solve/solve';
import { DOFS, type AsmDoc } from '../types';
import type { AsmPointerStore, AsmSel, AsmView, GizmoHandle, HoverSnap } from './host';
import { useAsmUi } from './uiStore';

/** A press that moves less than this is a click; from this on an occurrence drag starts. */
export const CLICK_PX = 4;

export interface PointerLike {
  clientX: number;
  clientY: number;
  button: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

interface Press {
  x: number;
  y: number;
  button: number;
  additive: boolean;
}

type DragMode = 'free' | 'joints' | 'none';

interface OccDrag {
  kind: 'occ';
  occ: string;
  /** The grabbed point in the occurrence's own coordinates. */
  grab: V3;
  before: AsmDoc;
  mode: DragMode;
  /** The occurrence a free drag moves (the dragged one, or its group's root). */
  root: string;
  normal: V3;
  pressed: V3;
  started: boolean;
  /** Why nothing moves (grounded, held by its joints), shown beside the cursor while it is dragged. */
  why?: string;
}

interface HandleDrag {
  kind: 'handle';
  handle: GizmoHandle;
  centre: V3;
  before: AsmDoc;
  down: { x: number; y: number };
}

export interface AsmPointer {
  down(e: PointerLike): boolean;
  move(e: PointerLike & { buttons?: number }): boolean;
  up(e: PointerLike): boolean;
  leave(): void;
  dbl(e: { clientX: number; clientY: number }): boolean;
  /** Forgets any press, drag, hover snap and sticky memory (the view was rebuilt). */
  reset(): void;
  /** The snap under the cursor while a joint origin is picked, for the overlay. */
  hoverSnap(): HoverSnap | null;
  /** The manipulator handle under the cursor while moving, which the overlay keeps lit when it redraws. */
  hotHandle(): GizmoHandle | null;
}

const same = (a: AsmSel, b: AsmSel) => a.kind === b.kind && a.id === b.id;
const docText = (d: AsmDoc) => JSON.stringify(d);

/** The joint command's step that picks an origin, and the occurrence it may not be on. */
function originPick(s: ReturnType<AsmPointerStore['get']>): { skip: string | null } | null {
  const t = s.tool;
  if (t?.kind !== 'joint') return null;
  if (t.asBuilt) return t.step === 2 ? { skip: null } : null;
  if (t.step === 0) return { skip: null };
  return t.step === 1 ? { skip: t.occA ?? null } : null;
}

/** The text of a joint's values: rotations in degrees to one decimal, slides in the document unit. */
export function jointValuesText(name: string, type: keyof typeof DOFS, values: readonly number[]): string {
  const parts = DOFS[type].map((d, i) => {
    const v = values[i] ?? 0;
    return d.turns ? `${v.toFixed(1)}°` : `${fmtLen(v)} ${unitLabel()}`;
  });
  return `${name}: ${parts.join(' · ')}`;
}

export function createAsmPointer(store: AsmPointerStore, view: AsmView): AsmPointer {
  let press: Press | null = null;
  let drag: OccDrag | HandleDrag | null = null;
  let hover: HoverSnap | null = null;
  let memory: SnapMemory | null = null;
  let latest: { x: number; y: number } | null = null;
  let scheduled = false;
  let hotHandle: GizmoHandle | null = null;

  const ui = useAsmUi;
  const tip = (x: number, y: number, text: string | null) => ui.setState({ tip: text ? { x, y, text } : null });

  const occName = (doc: AsmDoc, id: string) => doc.occurrences.find((o) => o.id === id)?.name ?? id;

  function snapAt(x: number, y: number, skip: string | null): HoverSnap | null {
    const doc = store.get().doc;
    const fresh = view.placeAt(x, y);
    const place = fresh && fresh.occ !== skip ? fresh : null;
    const exists = (occ: string) => !!doc?.occurrences.some((o) => o.id === occ);
    const choice = chooseSnap(
      place,
      memory,
      view.cursor(x, y),
      view.now(),
      (p) => view.project(p),
      (m) => exists(m.place.occ) && m.place.occ !== skip,
    );
    memory = choice.memory;
    if (!choice.snap) return null;
    const { occ } = choice.snap;
    // the snap is on the fresh place or on the remembered one; each carries its occurrence's placement
    const at = place?.occ === occ ? place.T : choice.memory?.place.occ === occ ? choice.memory.place.T : null;
    if (!at || !exists(occ)) return null;
    const f = choice.snap.frame;
    return {
      world: { o: toWorld(at, f.o), z: dirToWorld(at, f.z), x: dirToWorld(at, f.x) },
      origin: { occ, o: f.o, z: f.z, x: f.x, snap: f.snap },
      label: f.label,
      dots: choice.dots,
    };
  }

  function startOccDrag(d: OccDrag, x: number, y: number): void {
    d.started = true;
    view.setOrbit(false);
    const doc = d.before;
    const occ = doc.occurrences.find((o) => o.id === d.occ);
    if (!occ) return;
    const still = (why: string) => {
      d.why = why;
      store.toast(why);
      tip(x, y, why);
    };
    if (occ.grounded) {
      still(`${occ.name} is grounded`);
      return;
    }
    const key = solve(doc).root[d.occ] ?? d.occ;
    if (key === d.occ) {
      d.mode = 'free';
      d.root = d.occ;
      return;
    }
    if (dragSolve(doc, d.occ, d.grab, (p) => view.project(p), view.cursor(x, y))) {
      d.mode = 'joints';
      return;
    }
    if (key === 'ground') {
      still(`${occ.name} is held by its joints`);
      return;
    }
    d.mode = 'free';
    d.root = key;
  }

  function follow(d: OccDrag, x: number, y: number): void {
    const doc = store.get().doc;
    if (!doc) return;
    if (d.why) {
      tip(x, y, d.why);
      return;
    }
    if (d.mode === 'free') {
      const from = view.rayPlane(press!.x, press!.y, d.pressed, d.normal);
      const to = view.rayPlane(x, y, d.pressed, d.normal);
      const was = d.before.occurrences.find((o) => o.id === d.root);
      if (!from || !to || !was) return;
      const T = mul(translation(sub(to, from)), was.T);
      store.setLive({ ...doc, occurrences: doc.occurrences.map((o) => (o.id === d.root ? { ...o, T } : o)) });
      return;
    }
    if (d.mode !== 'joints') return;
    const values = dragSolve(doc, d.occ, d.grab, (p) => view.project(p), view.cursor(x, y));
    if (!values) return;
    const joints = doc.joints.map((j) => (values[j.id] ? { ...j, values: values[j.id] } : j));
    store.setLive({ ...doc, joints });
    const moved = joints.find((j) => {
      const was = d.before.joints.find((b) => b.id === j.id);
      return !!was && j.values.some((v, i) => Math.abs(v - (was.values[i] ?? 0)) > 1e-6);
    });
    tip(x, y, moved ? jointValuesText(moved.name, moved.type, moved.values) : null);
  }

  function followHandle(d: HandleDrag, x: number, y: number, shift: boolean): void {
    const t = store.get().tool;
    if (t?.kind !== 'move') return;
    const p = view.handleMove(d.handle, d.centre, d.down, { x, y }, shift ? 0.1 : 1);
    const delta = sub(p, d.centre);
    store.setLive(d.before);
    store.moveBy(t.occs, translation(delta), true);
    tip(x, y, `Δ ${delta.map((v) => fmtLen(v)).join(', ')} ${unitLabel()}`);
  }

  function endOccDrag(d: OccDrag): void {
    if (d.why) tip(0, 0, null);
    if (d.mode === 'none') return;
    const s = store.get();
    const t = s.tool?.kind;
    if (t === 'move' || t === 'drive' || !s.doc) return;
    if (docText(s.doc) === docText(d.before)) return;
    store.commitAsm(s.doc, d.before);
  }

  function click(x: number, y: number, additive: boolean): void {
    const s = store.get();
    const t = s.tool;
    if (t?.kind === 'joint' && t.asBuilt && t.step < 2) {
      const hit = view.occAt(x, y);
      if (hit) store.pickAsBuiltOcc(hit.occ);
      return;
    }
    const picking = originPick(s);
    if (picking) {
      const snap = snapAt(x, y, picking.skip);
      hover = null;
      memory = null;
      if (snap) store.pickJointOrigin(snap.origin);
      view.redraw();
      return;
    }
    const hit = view.occAt(x, y);
    if (!hit) {
      if (!additive) store.setSel([]);
      return;
    }
    const item: AsmSel = { kind: 'occ', id: hit.occ };
    if (!additive) store.setSel([item]);
    else if (s.sel.some((e) => same(e, item))) store.setSel(s.sel.filter((e) => !same(e, item)));
    else store.setSel([...s.sel, item]);
  }

  function rightClick(x: number, y: number): void {
    const s = store.get();
    if (s.tool?.kind === 'joint') {
      store.okTool();
      return;
    }
    const hit = view.occAt(x, y);
    if (hit && !s.sel.some((e) => e.kind === 'occ' && e.id === hit.occ)) store.setSel([{ kind: 'occ', id: hit.occ }]);
    ui.setState({ menu: { x, y, occ: hit?.occ ?? null } });
  }

  function hoverAt(x: number, y: number): void {
    const s = store.get();
    const picking = originPick(s);
    if (picking) {
      hover = snapAt(x, y, picking.skip);
      tip(x, y, hover && s.doc ? `${hover.label} · ${occName(s.doc, hover.origin.occ)}` : null);
      view.redraw();
      return;
    }
    if (s.tool?.kind === 'move') {
      const h = view.handleAt(x, y);
      if (h !== hotHandle) {
        hotHandle = h;
        view.setHotHandle(h);
      }
    }
    const hit = view.occAt(x, y);
    const next: AsmSel | null = hit ? { kind: 'occ', id: hit.occ } : null;
    const was = s.hover;
    if (!(was && next && same(was, next)) && (was || next)) {
      store.setHover(next);
      view.redraw();
    }
    tip(x, y, hit && s.doc ? occName(s.doc, hit.occ) : null);
  }

  const moved = (x: number, y: number) => !!press && Math.hypot(x - press.x, y - press.y) >= CLICK_PX;

  return {
    down(e) {
      if (!store.active() || view.onCube(e.clientX, e.clientY)) return false;
      ui.setState({ menu: null });
      const x = e.clientX;
      const y = e.clientY;
      press = { x, y, button: e.button, additive: e.shiftKey || e.ctrlKey || e.metaKey };
      if (e.button !== 0) return e.button === 2;
      const s = store.get();
      const t = s.tool;
      if (!s.doc) return false;
      if (t?.kind === 'move') {
        const handle = view.handleAt(x, y);
        const centre = view.handleCentre();
        if (handle && centre) {
          view.setOrbit(false);
          drag = { kind: 'handle', handle, centre, before: s.doc, down: { x, y } };
          return true;
        }
      }
      if (t?.kind === 'joint') return true;
      if (t && t.kind !== 'drive' && t.kind !== 'move') return false;
      const hit = view.occAt(x, y);
      const occ = hit && s.doc.occurrences.find((o) => o.id === hit.occ);
      if (!hit || !occ) return false;
      drag = {
        kind: 'occ',
        occ: occ.id,
        grab: toLocal(occ.T, hit.point),
        before: s.doc,
        mode: 'none',
        root: occ.id,
        normal: view.viewDir(),
        pressed: hit.point,
        started: false,
      };
      return true;
    },

    move(e) {
      if (!store.active()) return false;
      const x = e.clientX;
      const y = e.clientY;
      const left = press?.button === 0;
      if (drag?.kind === 'handle' && left) {
        followHandle(drag, x, y, e.shiftKey);
        return true;
      }
      if (drag?.kind === 'occ' && left) {
        if (!drag.started) {
          if (!moved(x, y)) return true;
          startOccDrag(drag, x, y);
        }
        latest = { x, y };
        if (!scheduled) {
          scheduled = true;
          const d = drag;
          view.frame(() => {
            scheduled = false;
            if (drag === d && latest) follow(d, latest.x, latest.y);
          });
        }
        return true;
      }
      if (view.onCube(x, y)) return false;
      hoverAt(x, y);
      // the part's own face hover has nothing to show on a composed assembly
      return true;
    },

    up(e) {
      if (!press) return false;
      const p = press;
      const d = drag;
      press = null;
      drag = null;
      view.setOrbit(true);
      if (!store.active()) return false;
      const x = e.clientX;
      const y = e.clientY;
      if (d?.kind === 'handle') {
        tip(x, y, null);
        return true;
      }
      if (d?.kind === 'occ' && d.started) {
        endOccDrag(d);
        return true;
      }
      const still = Math.hypot(x - p.x, y - p.y) <= CLICK_PX;
      if (!still) return false;
      if (p.button === 2) {
        rightClick(x, y);
        return true;
      }
      if (p.button !== 0) return false;
      click(x, y, p.additive);
      return true;
    },

    leave() {
      hover = null;
      memory = null;
      ui.setState({ tip: null });
      if (store.get().hover) {
        store.setHover(null);
        view.redraw();
      }
    },

    dbl(e) {
      const s = store.get();
      if (!store.active() || s.tool) return false;
      const hit = view.occAt(e.clientX, e.clientY);
      if (!hit) return false;
      store.editInPlace(hit.occ);
      return true;
    },

    reset() {
      press = null;
      drag = null;
      hover = null;
      memory = null;
      latest = null;
      scheduled = false;
      hotHandle = null;
    },

    hoverSnap: () => hover,
    hotHandle: () => (store.get().tool?.kind === 'move' ? hotHandle : null),
  };
}

/** The centre of a set of boxes ([xmin, ymin, zmin, xmax, ymax, zmax]), or null without any. */
export function boxCentre(boxes: readonly (readonly number[])[]): V3 | null {
  if (!boxes.length) return null;
  const lo: V3 = [Infinity, Infinity, Infinity];
  const hi: V3 = [-Infinity, -Infinity, -Infinity];
  for (const b of boxes)
    for (let k = 0; k < 3; k++) {
      lo[k] = Math.min(lo[k], b[k]);
      hi[k] = Math.max(hi[k], b[k + 3]);
    }
  return add(lo, hi).map((v) => v / 2) as V3;
}

export type { V2 };
