// The assembly viewport: its pointer, keys and overlay bound to the assembly store and the mounted 3D scene.
import { Vector3 } from 'three';
import { liveView, publishView } from '../../environments/registry';
import type { BodyMesh } from '../../kernel/meshBlob';
import { useStore } from '../../model/store';
import type { V3 } from '../../model/types';
import { candidates, nearestCorner, nearestEdge, placeKey, vertexFrame, type SnapPlace } from '../snap';
import { invert, mul, toLocal } from '../solve/matrix';
import {
  asmTop,
  bodyMap,
  cancelTool,
  commitAsm,
  deleteSelection,
  editInPlace,
  moveBy,
  okTool,
  pickAsBuiltOcc,
  pickJointOrigin,
  redoAsm,
  selectAsm,
  setHover,
  setLive,
  startJoint,
  startMove,
  undoAsm,
  useAsm,
} from '../store';
import { toast } from '../store/core';
import { AsmGhostGroup, AsmOverlayGroup, type Ghost } from './draw';
import type { AsmPointerStore, AsmView } from './host';
import { overlayPlan } from './overlayPlan';
import { createAsmPointer, type AsmPointer } from './pointer';
import { asmKeyOf } from './keys';

export { useAsmUi } from './uiStore';
export type { AsmTip, AsmMenu } from './uiStore';

const scene = () => liveView('scene');

/** The assembly store as the pointer and keys see it. */
export const asmStore: AsmPointerStore = {
  get: () => useAsm.getState(),
  active: () => asmTop() && useStore.getState().env !== 'render' && useStore.getState().env !== 'drawing',
  keysActive: () => asmTop() && useStore.getState().env !== 'render' && useStore.getState().env !== 'drawing',
  setHover,
  setSel: selectAsm,
  setLive,
  commitAsm,
  pickJointOrigin,
  pickAsBuiltOcc,
  okTool,
  cancelTool,
  moveBy,
  editInPlace,
  undoAsm,
  redoAsm,
  deleteSelection,
  startJoint: () => startJoint(),
  startMove: () => startMove(),
  toast: (text, level) => toast(text, level),
};

/** A component's own meshes and an occurrence's placement, for the body under the cursor. */
function occBody(body: number): { occ: string; T: readonly number[]; mesh: BodyMesh; index: number } | null {
  const ref = bodyMap()[body];
  const s = useAsm.getState();
  const o = ref && s.doc?.occurrences.find((x) => x.id === ref.occ);
  const mesh = o && s.results[o.comp]?.res?.meshes[ref.body];
  return o && mesh ? { occ: o.id, T: o.T, mesh, index: ref.body } : null;
}

const viewDir = (): V3 => {
  const d = scene()?.camera.active.getWorldDirection(new Vector3());
  return d ? [d.x, d.y, d.z] : [0, 0, -1];
};

/** The mounted scene as the pointer sees it; every call finds nothing while no view is mounted. */
export const asmView: AsmView = {
  onCube: (x, y) => !!scene()?.camera.cubePick(x, y),
  occAt: (x, y) => {
    const hit = scene()?.pick(x, y, { faces: true, edges: true });
    if (!hit || (hit.kind !== 'face' && hit.kind !== 'edge') || hit.body === undefined) return null;
    const ref = bodyMap()[hit.body];
    return ref ? { occ: ref.occ, point: hit.point } : null;
  },
  placeAt: (x, y): SnapPlace | null => {
    const sc = scene();
    const hit = sc?.pick(x, y, { faces: true });
    if (!sc || !hit || hit.kind !== 'face' || hit.body === undefined) return null;
    const at = occBody(hit.body);
    if (!at) return null;
    const project = (p: V3) => asmView.project(p);
    const cursor = asmView.cursor(x, y);
    const sight = { surface: hit.point, viewDir: viewDir(), unitsPerPixel: sc.worldPerPixel() };
    const point = toLocal(at.T, hit.point);
    const corner = nearestCorner(at.mesh, at.T, project, cursor, sight);
    if (corner)
      return {
        occ: at.occ,
        T: at.T,
        key: placeKey(at.occ, at.index, 'v'),
        frames: [vertexFrame(at.mesh, at.index, corner.point, hit.index ?? null)],
      };
    const edge = nearestEdge(at.mesh, at.T, project, cursor, sight);
    const frames = candidates(at.mesh, at.index, { face: hit.index ?? null, edge: edge?.edge ?? null, point });
    const key = placeKey(at.occ, at.index, edge ? { edge: edge.edge } : { face: hit.index ?? 0 });
    return { occ: at.occ, T: at.T, key, frames };
  },
  project: (p) => {
    const s = scene()?.toScreen(p);
    return s ? [s.x, s.y] : [0, 0];
  },
  cursor: (x, y) => {
    const l = scene()?.camera.local(x, y);
    return l ? [l.x, l.y] : [x, y];
  },
  rayPlane: (x, y, o, n) => scene()?.camera.rayPlane(x, y, o, n) ?? null,
  viewDir,
  handleAt: (x, y) => scene()?.picker.pickGizmo(x, y) ?? null,
  handleMove: (h, p0, down, cur, step) => scene()?.picker.gizmoMove(h, p0, down, cur, step) ?? p0,
  handleCentre: () => scene()?.overlays.gizmoAt ?? null,
  setHotHandle: (h) => {
    const sc = scene();
    if (sc?.overlays.gizmoAt) sc.overlays.setGizmo(sc.overlays.gizmoAt, h);
  },
  setOrbit: (on) => {
    const sc = scene();
    if (sc) sc.camera.controls.enabled = on;
  },
  frame: (fn) => requestAnimationFrame(() => fn()),
  redraw: () => drawAsmOverlay(),
  now: () => performance.now(),
};

const pointer: AsmPointer = createAsmPointer(asmStore, asmView);

/** The assembly's share of the 3D view's pointer: asked before anything else in the view. */
export const asmPointer = {
  early: true,
  down: (e: PointerEvent) => pointer.down(e),
  move: (e: PointerEvent) => pointer.move(e),
  up: (e: PointerEvent) => pointer.up(e),
  dbl: (e: MouseEvent) => pointer.dbl(e),
  leave: () => pointer.leave(),
};

export const asmKey = asmKeyOf(asmStore);

export function resetAsmPointer(): void {
  pointer.reset();
}

// The groups live with the scene they were added to; a new scene (the view remounted) gets new ones.
const groups = new WeakMap<object, { overlay: AsmOverlayGroup; ghosts: AsmGhostGroup; gizmo: boolean }>();

function groupsOf() {
  const sc = scene();
  if (!sc) return null;
  let g = groups.get(sc);
  if (!g) {
    const made = { overlay: new AsmOverlayGroup(sc.scene), ghosts: new AsmGhostGroup(sc.scene), gizmo: false };
    sc.addRenderListener(() => {
      if (made.overlay.rescale(sc.worldPerPixel())) sc.request();
    });
    groups.set(sc, made);
    g = made;
  }
  return { sc, g };
}

/** The composed meshes of an occurrence, in the part store's composed result. */
function composedMeshes(occ: string): BodyMesh[] {
  const meshes = useStore.getState().meshes;
  return bodyMap().flatMap((ref, i) => (ref.occ === occ && meshes[i] ? [meshes[i]] : []));
}

function ghostsOf(): Ghost[] {
  const s = useAsm.getState();
  const edited = s.doc?.occurrences.find((o) => o.id === s.editing);
  if (!s.doc || !edited) return [];
  const inv = invert(edited.T);
  return s.doc.occurrences.flatMap((o) => {
    const res = s.results[o.comp]?.res;
    if (o.id === edited.id || o.hidden || !res) return [];
    return [{ meshes: res.meshes, M: mul(inv, o.T) }];
  });
}

/** Redraws the assembly's overlay and ghosts from the store; the store calls it after every change. */
export function drawAsmOverlay(): void {
  const at = groupsOf();
  if (!at) return;
  const { sc, g } = at;
  const s = useAsm.getState();
  const edited = s.editing ? s.doc?.occurrences.find((o) => o.id === s.editing) : undefined;
  g.ghosts.update(
    edited ? [edited.id, s.results, ...(s.doc?.occurrences.map((o) => `${o.T.join()}|${!!o.hidden}`) ?? [])] : [],
    ghostsOf,
  );
  const plan = overlayPlan({
    state: s,
    status: s.status,
    snap: pointer.hoverSnap(),
    boxes: (occ) =>
      bodyMap().flatMap((ref, i) => {
        const b = ref.occ === occ ? useStore.getState().result?.bodies[i]?.bbox : undefined;
        return b ? [b] : [];
      }),
  });
  g.overlay.draw(plan, { meshesOf: composedMeshes, worldPerPixel: () => sc.worldPerPixel() });
  if (plan.manipulator) {
    sc.overlays.setGizmo(plan.manipulator, pointer.hotHandle());
    g.gizmo = true;
  } else if (g.gizmo) {
    // only a manipulator the assembly set is taken away
    sc.overlays.setGizmo(null);
    g.gizmo = false;
  }
  sc.request();
}

/** Lets the store redraw the overlay; the returned function stops it. */
export function installAsmViewport(): () => void {
  const unpublish = publishView('assemblyOverlay', { redraw: drawAsmOverlay });
  const off = useAsm.subscribe((s, p) => {
    if (s.sel !== p.sel || s.hover !== p.hover || s.tool !== p.tool || s.editing !== p.editing) drawAsmOverlay();
    if (s.doc !== p.doc && !s.doc) resetAsmPointer();
  });
  return () => {
    off();
    unpublish();
  };
}
