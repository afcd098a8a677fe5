// What the pointer hovers in the 3D view: the hover pick at most once a frame, the highlights and hint it
// drives, and the point preview while points are picked (the snapped corner, a 3D sketch's next point).
import type { Hit, Scene } from './Scene';
import { useStore } from '../model/store';
import { activeFeatures } from '../model/store/features';
import type { StoreState } from '../model/store/state';
import type { V3 } from '../model/types';
import { wantFor } from './rules/picks';
import { sketch3dPoint } from './rules/drags';
import { sketchPointTip, TIP_OFFSET } from './rules/tips';
import { setDragReadout } from './dragReadout';
import type { PointPreview, SceneSync } from './sceneSync';

type S = StoreState;
const store = useStore;

/** Shows `text` as the drag readout's tip by the pointer at client (x, y) over `host`; null takes it away. */
export function showTip(host: HTMLElement, x: number, y: number, text: string | null): void {
  const r = host.getBoundingClientRect();
  setDragReadout({ tip: text ? { x: x - r.left + TIP_OFFSET.x, y: y - r.top + TIP_OFFSET.y, text } : null });
}

/** The work points and 3D sketch points that picked points snap to besides the part's corners. */
export function snapExtras(s: S): V3[] {
  return activeFeatures(s).flatMap((f) => (f.type === 'workPoint' ? [f.point] : f.type === 'sketch3d' ? f.points : []));
}

/** One per 3D view's controller, for its life. */
export class ViewHover {
  /** What the pointer hovers now. */
  hovered: Hit | null = null;
  private frame = 0;
  /** Who wants to know what the pointer hovers (the hint line). */
  private readonly listeners = new Set<(hit: Hit | null) => void>();

  /** `ctrl`: the Ctrl (or Cmd) key is held, which widens a region's hover. */
  constructor(
    private readonly scene: Scene,
    private readonly sync: () => SceneSync,
    private readonly ctrl: () => boolean,
  ) {}

  /** Calls `fn` with what the pointer hovers whenever that changes; returns the unsubscribe. */
  onHover(fn: (hit: Hit | null) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
  }

  /** Runs the hover pick at most once per animation frame. */
  hoverAt(x: number, y: number): void {
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => {
      const s = store.getState();
      const flags = wantFor(s);
      const hit = Object.keys(flags).length ? this.scene.pick(x, y, flags) : null;
      this.setHover(hit);
      this.previewPoint(x, y, s, hit);
      const handle = this.scene.picker.pickValueArrow(x, y) || !!this.scene.picker.pickGizmo(x, y);
      this.sync().setCursor(s, handle, !!hit);
    });
  }

  setHover(hit: Hit | null): void {
    const before = this.hovered;
    this.hovered = hit;
    const same =
      before?.kind === hit?.kind &&
      before?.body === hit?.body &&
      before?.index === hit?.index &&
      before?.sketch === hit?.sketch;
    if (same && before?.work === hit?.work) return;
    const s = store.getState();
    const sync = this.sync();
    sync.refreshHighlights(s);
    this.scene.overlays.hoverPlane(hit?.kind === 'plane' ? (hit.label ?? null) : null);
    this.scene.overlays.hoverRegion(
      hit?.kind === 'region' ? (hit.sketch ?? null) : null,
      hit?.kind === 'region' ? (hit.index ?? null) : null,
      this.ctrl(),
    );
    sync.previewGrid(s, hit);
    this.listeners.forEach((f) => f(hit));
  }

  /** The next point of the running 3D sketch under the pointer, and the sketch's last point. */
  nextSketchPoint(x: number, y: number, s: S, hit: Hit | null, snap: V3 | null) {
    const d = s.command?.draft;
    if (d?.type !== 'sketch3d') return null;
    const last = d.points.length ? d.points[d.points.length - 1] : null;
    const next = sketch3dPoint({
      snap,
      hit: hit ? { kind: hit.kind, point: hit.point } : null,
      onPlane: (o, n) => this.scene.camera.rayPlane(x, y, o, n),
      viewAxis: this.scene.camera.viewAxis(),
      last: last ?? [0, 0, 0],
      unit: s.units,
    });
    return next ? { p: next.p, last } : null;
  }

  /**
   * The hover's point preview: the snapped corner while points are picked; for a 3D sketch the next point
   * with a rubber line from the last one and its distance (or, for the first, its coordinates) by the pointer.
   */
  private previewPoint(x: number, y: number, s: S, hit: Hit | null): void {
    const c = s.command;
    const axisSnap = c?.pick === 'axisRef' && c.draft.type === 'workAxis';
    if (c?.pick !== 'point3d' && !axisSnap) {
      if (this.sync().pointPreview) this.setPointPreview(null, null);
      return;
    }
    const snap = axisSnap
      ? this.scene.picker.snapVertex(x, y, [], 12)
      : this.scene.picker.snapVertex(x, y, snapExtras(s), 14);
    const next = this.nextSketchPoint(x, y, s, hit, snap);
    if (next) {
      const rubber = next.last ? { a: next.last, b: next.p } : null;
      this.setPointPreview({ p: next.p, rubber }, { x, y, text: sketchPointTip(next.p, next.last, s.units) });
    } else {
      this.setPointPreview(snap ? { p: snap, rubber: null } : null, null);
    }
  }

  setPointPreview(preview: PointPreview | null, tip: { x: number; y: number; text: string } | null): void {
    const sync = this.sync();
    const same =
      preview?.p.join() === sync.pointPreview?.p.join() &&
      preview?.rubber?.a.join() === sync.pointPreview?.rubber?.a.join();
    sync.pointPreview = preview;
    if (tip) showTip(this.scene.host, tip.x, tip.y, tip.text);
    else showTip(this.scene.host, 0, 0, null);
    if (!same) sync.refreshHandles(store.getState());
  }
}
