// Pressing on a plane or planar face and dragging it offsets it: the running work plane's plane, or, while a
// new sketch's plane is chosen, a work plane that becomes the sketch's plane on release.
import type { Scene } from './Scene';
import { useStore } from '../model/store';
import type { StoreState } from '../model/store/state';
import { planeDragOffset, planeDragStep } from './rules/drags';
import {
  planeDragDim,
  planeDragKind,
  planeDragPatch,
  planeGrab,
  sketchFromDrag,
  type PlaneGrab,
} from './rules/planeDrag';
import { planeOffsetText, TIP_OFFSET } from './rules/tips';
import { setDragReadout } from './dragReadout';

/** Pointer travel before a press on a plane becomes a drag (a shorter one stays a click). */
const START_PX = 5;

export class PlaneDragger {
  private grab: PlaneGrab | null = null;
  private started = false;
  /** A drag ended by its command's cancel: its release is still no click. */
  private aborted = false;
  private offset = 0;
  private t0 = 0;
  private x0 = 0;
  private y0 = 0;

  constructor(
    private readonly scene: Scene,
    /** Called once the drag starts, to clear the hover. */
    private readonly onStart: () => void,
  ) {}

  /** The offset dimension of a drag under way, for the markers. */
  dim(): { a: [number, number, number]; b: [number, number, number] } | null {
    return this.grab && this.started ? planeDragDim(this.grab, this.offset) : null;
  }

  /** Takes a press on a plane or planar face that may start a drag; false when the press is not one. */
  press(x: number, y: number, s: StoreState, button: number, alt: boolean): boolean {
    // whatever an earlier press left (its release never came) is forgotten
    this.grab = null;
    this.started = false;
    this.aborted = false;
    const kind = planeDragKind(s, button, alt);
    if (!kind) return false;
    const draft = s.command?.draft;
    let own = null;
    if (kind === 'work' && draft?.type === 'workPlane') {
      const at = this.scene.picker.pickWorkPlane(x, y, draft.id);
      if (at) own = { point: at, base: draft.base, offset: draft.offset };
    }
    const hit = own
      ? null
      : this.scene.pick(x, y, { faces: true, planes: true, ...(draft ? { skipWork: draft.id } : {}) });
    const g = planeGrab(kind, own, hit);
    if (!g) return false;
    this.grab = g;
    this.started = false;
    this.aborted = false;
    this.offset = g.start;
    this.x0 = x;
    this.y0 = y;
    this.t0 = this.scene.camera.rayParam(x, y, g.anchor, g.base.normal);
    return true;
  }

  /** Follows the pointer while the left button holds a grabbed plane; false when no drag holds it. */
  move(x: number, y: number, buttons: number, fine: boolean): boolean {
    const g = this.grab;
    if (!g) return false;
    if (!(buttons & 1)) {
      // the button came up where no release reached the view: the drag ends as a release would end it
      if (this.started) this.release();
      else this.grab = null;
      return false;
    }
    if (!this.started) {
      if (Math.hypot(x - this.x0, y - this.y0) <= START_PX) return true;
      if (!this.begin(g)) return false;
    }
    const s = useStore.getState();
    if (s.command?.draft.type !== 'workPlane') {
      // the command was cancelled under the drag (Escape): the drag ends with it
      this.abort();
      return true;
    }
    const t = this.scene.camera.rayParam(x, y, g.anchor, g.base.normal);
    this.offset = planeDragOffset(g.start, t, this.t0, planeDragStep(s.units, fine));
    const text = planeOffsetText(this.offset, s.units, fine);
    const r = this.scene.host.getBoundingClientRect();
    setDragReadout({
      tip: { x: x - r.left + TIP_OFFSET.x, y: y - r.top + TIP_OFFSET.y, text },
      planeOffset: g.kind === 'sketch' ? text : null,
    });
    s.updateDraft(planeDragPatch(g, this.offset), false);
    return true;
  }

  private begin(g: PlaneGrab): boolean {
    if (g.kind === 'sketch') {
      useStore.getState().startCommand('workPlane');
      if (useStore.getState().command?.draft.type !== 'workPlane') {
        this.grab = null;
        return false;
      }
      // the offset plane shows as the work plane's preview; the origin planes would only be in the way
      useStore.getState().setOriginPlanes(false);
    }
    this.started = true;
    this.scene.camera.controls.enabled = false;
    this.onStart();
    return true;
  }

  private abort(): void {
    this.grab = null;
    this.started = false;
    this.aborted = true;
    this.scene.camera.controls.enabled = true;
    setDragReadout({ tip: null, planeOffset: null });
  }

  /** Ends a drag; true when one was under way (the release is then no click). */
  release(): boolean {
    const g = this.grab;
    const started = this.started || this.aborted;
    this.grab = null;
    this.started = false;
    this.aborted = false;
    if (!started) return false;
    setDragReadout({ tip: null, planeOffset: null });
    const s = useStore.getState();
    const d = s.command?.draft;
    // a drag whose command was cancelled under it leaves nothing behind
    if (g?.kind === 'sketch' && d?.type === 'workPlane') {
      const next = sketchFromDrag(g, d.plane, this.offset);
      s.cancelCommand();
      useStore.getState().startSketch(next.plane, next.attach);
    }
    return true;
  }
}
