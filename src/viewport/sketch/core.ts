// The sketch editor's logic without a screen: the active tool, the host it sees, the Select tool's picking,
// dragging and box selection, the commit rule, Enter / Escape / OK / Cancel, deletion and the format toggles.
// The on-screen editor feeds it pointer positions in sketch coordinates and draws what it reports; tests
// feed it the same positions directly.
import type { StoreState } from '../../model/store/state';
import { docUnit } from '../../model/units';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { Feature, SketchFeature } from '../../model/types';
import { solve } from '../../sketch/solver';
import { dimParams } from '../../sketch/dims';
import { SketchOps, pointIdsOf } from '../../sketch/ops';
import { dist } from '../../sketch/geom2';
import { isDimension, type EntityKind, type SketchData, type V2 } from '../../sketch/types';
import {
  runCommitSteps,
  sketchAction,
  sketchToolFactory,
  type AskField,
  type AskModes,
  type AskSubmit,
  type Draft,
  type MEdge,
  type Prompt,
  type SketchHit,
  type SketchTool,
  type SnapRes,
  type ToolHost,
  type EditorStore,
  type ToolPoint,
  type ToolView,
} from './framework';

export type { EditorStore } from './framework';
import type { SketchToolId } from './tools';
import { SketchDraft } from './draft';
import { boxSelect, hitAt, nearestEntity, nearestPoint, pos } from './hits';
import { snapAt } from './snaps';
import { Typed } from './typed';
import { handleAt, splineHandles, withTangent, type HandleEnd, type HandleRef } from './splineHandles';

/** What the editor's screen side offers the logic. */
export interface EditorSurface {
  /** Sketch units per screen pixel. */
  wpp(): number;
  /** The grid step in sketch units. */
  gridStep(): number;
  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void;
  closeAsk(): void;
  asking(): boolean;
  modelEdges(): MEdge[];
  /** The 3D view; null without one. */
  view(): ToolView | null;
  /** Maps sketch points to client pixels as the view shows them now; absent without a screen. */
  clientMap?(): (p: V2) => V2;
  redraw(): void;
}

/** A pointer event as the logic needs it. */
export interface PointerIn {
  /** The cursor in sketch coordinates. */
  p: V2;
  button: number;
  shift?: boolean;
  ctrl?: boolean;
  alt?: boolean;
  client?: { x: number; y: number };
}

interface DragState {
  start: V2;
  /** A spline's tangent handle being dragged. */
  handle?: HandleRef;
  /** The dragged points and where they were at the press. */
  pts: Map<string, V2>;
  /** A circle dragged by its edge. */
  circle?: string;
  recorded: boolean;
}

interface BoxState {
  start: V2;
  startClient?: { x: number; y: number };
  now: V2;
  nowClient?: { x: number; y: number };
  shift: boolean;
}

/** A tool without a registered implementation: it does nothing and says so nowhere. */
const idleTool = (id: SketchToolId): SketchTool => ({ id, prompt: () => null, busy: () => false, reset: () => {} });

export class EditorCore implements ToolHost {
  tool: SketchTool;
  private toolId: SketchToolId;
  private last: V2 = [0, 0];
  /** The last pointer move, with its modifier keys. */
  private lastMove: PointerIn | null = null;
  private lastPoint: ToolPoint | null = null;
  private drag: DragState | null = null;
  box: BoxState | null = null;
  /** The hovered item. */
  hover: SketchHit | null = null;
  /** The spline handle end under the cursor (Select tool); a press there drags it, not the item below. */
  hoverHandle: HandleRef | null = null;
  private pressAt: PointerIn | null = null;
  /** A press handed to the tool (armed): its release goes back to it. */
  private armed = false;
  readonly typed: Typed;
  private readonly unsub: () => void;
  private closed = false;

  constructor(
    readonly surface: EditorSurface,
    private readonly store: EditorStore,
  ) {
    this.toolId = this.store.getState().sketchTool;
    this.tool = this.make(this.toolId);
    this.typed = new Typed(this);
    this.typed.moved = (p) => (this.last = p);
    this.typed.locksChanged = () => this.repoint();
    this.unsub = this.store.subscribe((s, p) => this.sync(s, p));
  }

  dispose(): void {
    if (this.closed) return;
    this.closed = true;
    this.unsub();
    sketchAction('close')?.(this, undefined, this.store);
    this.tool.dispose?.();
    if (this.store.getState().sketchPrompt) this.store.getState().setSketchPrompt(null);
  }

  private make(id: SketchToolId): SketchTool {
    const f = sketchToolFactory(id);
    return f ? f(this) : idleTool(id);
  }

  private sync(s: StoreState, p: StoreState): void {
    if (s.sketchTool !== p.sketchTool && s.mode === 'sketch') {
      this.tool.dispose?.();
      this.surface.closeAsk();
      this.toolId = s.sketchTool;
      this.tool = this.make(s.sketchTool);
      this.hoverHandle = null;
      this.typed.toolChanged();
      this.surface.redraw();
    } else if (s.sketch !== p.sketch || s.sketchSel !== p.sketchSel || s.dof !== p.dof) {
      this.surface.redraw();
    }
  }

  // ---- the host ----------------------------------------------------------------------------------

  sketch(): SketchData {
    return this.store.getState().sketch ?? { points: [], entities: [], constraints: [] };
  }

  draft(): Draft {
    return new SketchDraft(this.sketch(), this.modelEdges(), this.tol());
  }

  commit(next: SketchData, lock: readonly string[] = []): boolean {
    const d = this.drag;
    const named = runCommitSteps(next, this);
    const ok = this.store.getState().setSketch(named, [...lock], !(d && d.recorded));
    if (ok && d) d.recorded = true;
    return ok;
  }

  tol(): number {
    return this.surface.wpp() * 8;
  }

  wpp(): number {
    return this.surface.wpp();
  }

  cursor(): V2 {
    return this.last;
  }

  hit(p: V2): SketchHit | null {
    return hitAt(this.sketch(), p, this.tol());
  }

  nearestPoint(p: V2): string | null {
    return nearestPoint(this.sketch(), p, this.tol())?.id ?? null;
  }

  nearestEntity(p: V2, kinds?: readonly EntityKind[]): string | null {
    return nearestEntity(this.sketch(), p, this.tol(), kinds)?.id ?? null;
  }

  snapAt(p: V2, anchor?: V2 | null): SnapRes | null {
    return snapAt(this.sketch(), p, {
      tol: this.tol(),
      opts: this.snapOptions(),
      anchor: anchor === undefined ? (this.tool.anchor?.() ?? null) : anchor,
      edges: this.modelEdges(),
      gridStep: this.surface.gridStep(),
    });
  }

  selection(): string[] {
    return this.store.getState().sketchSel;
  }

  select(ids: string[]): void {
    this.store.getState().setSketchSel(ids);
  }

  toast(text: string, level: 'info' | 'error' = 'info'): void {
    this.store.getState().toast(text, level);
  }

  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void {
    this.surface.ask(at, fields, submit, modes);
  }

  closeAsk(): void {
    this.surface.closeAsk();
  }

  asking(): boolean {
    return this.surface.asking();
  }

  unit() {
    return this.store.getState().units ?? docUnit();
  }

  params(): Record<string, number> {
    return dimParams(this.sketch(), undefined, this.unit());
  }

  setTool(id: SketchToolId): void {
    this.store.getState().setSketchTool(id);
  }

  activeTool(): SketchToolId {
    return this.store.getState().sketchTool;
  }

  features(): readonly Feature[] {
    return this.store.getState().features;
  }

  meshes(): readonly BodyMesh[] {
    return this.store.getState().meshes;
  }

  editedSketch(): SketchFeature | null {
    const s = this.store.getState();
    return s.features.find((f): f is SketchFeature => f.id === s.editSketchId && f.type === 'sketch') ?? null;
  }

  snapOptions() {
    return this.store.getState().options.snap;
  }

  modelEdges(): MEdge[] {
    return this.surface.modelEdges();
  }

  scene(): ToolView | null {
    return this.surface.view();
  }

  redraw(): void {
    this.surface.redraw();
  }

  // ---- pointer ---------------------------------------------------------------------------------

  /** The tool's view of a cursor: snapped (unless typed values hold it or the tool does not snap). */
  point(e: PointerIn, snapping = true): ToolPoint {
    let p = e.p;
    let snap: SnapRes | null = null;
    if (this.typed.holding()) p = this.typed.constrain(e.p);
    else if (snapping && this.tool.snaps !== false) {
      snap = this.snapAt(e.p);
      if (snap) p = snap.p;
    }
    return { p, raw: e.p, snap, shift: e.shift, ctrl: e.ctrl, alt: e.alt, client: e.client };
  }

  /** The last cursor as the tool sees it, for previews. */
  current(): ToolPoint | null {
    return this.lastPoint;
  }

  private isSelect(): boolean {
    return this.toolId === 'select';
  }

  /** A left press; true when the editor took it (the view then does not orbit or pan). */
  down(e: PointerIn): boolean {
    if (e.button === 2 && !e.alt) this.contextAt(e.p);
    if (e.button !== 0 || e.alt) return false;
    this.pressAt = e;
    this.last = e.p;
    this.armed = false;
    if (this.isSelect()) {
      const h = handleAt(this.handles(), e.p, 1.4 * this.tol());
      this.hoverHandle = h;
      if (h) {
        this.drag = { start: e.p, pts: new Map(), handle: h, recorded: false };
        this.surface.redraw();
        return true;
      }
    }
    const boxing = this.isSelect() || this.tool.boxSelect?.() === true;
    if (boxing) {
      const h = this.hit(e.p);
      if (h) {
        // Select and Stretch pick on the press; the other selection tools toggle what a click hits
        if (this.isSelect() || this.toolId === 'stretch') {
          const sel = this.selection();
          if (e.shift) this.select(sel.includes(h.id) ? sel.filter((x) => x !== h.id) : [...sel, h.id]);
          else this.select([h.id]);
        }
        if (this.isSelect()) this.startDrag(h, e.p);
        else this.armed = this.tool.press?.(this.point(e)) === true;
        return true;
      }
      this.box = { start: e.p, startClient: e.client, now: e.p, nowClient: e.client, shift: !!e.shift };
      return true;
    }
    this.armed = this.tool.press?.(this.point(e)) === true;
    return true;
  }

  private startDrag(h: SketchHit, at: V2): void {
    const sk = this.sketch();
    const ids: string[] = [];
    let circle: string | undefined;
    if (h.type === 'point') ids.push(h.id);
    else {
      const e = sk.entities.find((x) => x.id === h.id);
      if (!e) return;
      if (e.kind === 'circle') circle = e.id;
      else if (e.kind === 'line') ids.push(e.p1, e.p2);
      else if (e.kind === 'arc') ids.push(e.c, e.p1, e.p2);
      else if (e.kind === 'ellipse') ids.push(e.c);
      else if (e.kind === 'spline') ids.push(...new Set(e.pts));
      else ids.push(e.p);
    }
    const fixed = new Set(sk.points.filter((p) => p.fixed).map((p) => p.id));
    const pts = new Map<string, V2>();
    for (const id of ids) if (!fixed.has(id)) pts.set(id, pos(sk, id));
    this.drag = { start: at, pts, circle, recorded: false };
  }

  move(e: PointerIn, buttons = 0): void {
    this.last = e.p;
    this.lastMove = e;
    if (this.drag && buttons & 1) {
      this.doDrag(e.p);
      return;
    }
    if (this.box && buttons & 1) {
      this.box.now = e.p;
      this.box.nowClient = e.client;
      this.surface.redraw();
      return;
    }
    const at = this.point(e);
    this.lastPoint = at;
    this.tool.move?.(at);
    // over a handle end the press drags the handle, so the item below is not shown as hovered
    this.hoverHandle = this.isSelect() ? handleAt(this.handles(), e.p, 1.4 * this.tol()) : null;
    const h = this.hoverHandle ? null : this.hit(e.p);
    if (h?.id !== this.hover?.id) this.hover = h;
    this.surface.redraw();
  }

  /**
   * The resting cursor taken again, as a pointer move there would: what the tool shows (its preview, the snap
   * and its guides, the line from the last shape) follows values locked or released, or a shape placed from
   * the keyboard, at once, not at the next move. Nothing while a button is held.
   */
  repoint(): void {
    if (this.drag || this.box || this.pressAt) return;
    const m = this.lastMove;
    this.move(m ? { ...m, p: this.last } : { p: this.last, button: 0 });
  }

  /** The pointer left the view: nothing is under it any more. */
  leave(): void {
    this.hover = null;
    this.hoverHandle = null;
    this.tool.leave?.();
    this.surface.redraw();
  }

  /** True from a press on geometry or a handle with the Select tool until its release. */
  dragging(): boolean {
    return this.drag != null;
  }

  /** Drags the pressed geometry to follow the pointer as far as its constraints allow. */
  private doDrag(p: V2): void {
    const d = this.drag!;
    const sk = this.sketch();
    if (d.handle) {
      const next = withTangent(sk, d.handle.spline, d.handle.i, p, d.handle.mirrored);
      if (next) this.commit(next);
      return;
    }
    // the solver and the store never change a sketch they are given, so each try shares every object it does
    // not move with the current sketch instead of copying the whole sketch per pointer move
    if (d.circle) {
      const c = sk.entities.find((x) => x.id === d.circle);
      if (c?.kind !== 'circle') return;
      const r = Math.max(1e-3, dist(pos(sk, c.c), p));
      this.commit({ ...sk, entities: sk.entities.map((x) => (x === c ? { ...c, r } : x)) });
      return;
    }
    if (!d.pts.size) return;
    const off: V2 = [p[0] - d.start[0], p[1] - d.start[1]];
    const moved = (o: V2): SketchData => ({
      ...sk,
      points: sk.points.map((q) => {
        const at = d.pts.get(q.id);
        return at ? { ...q, x: at[0] + o[0], y: at[1] + o[1] } : q;
      }),
    });
    const ids = [...d.pts.keys()];
    if (this.commit(moved(off), ids)) return;
    // without the lock the solver slides the geometry as near as its constraints allow
    const free = moved(off);
    const r = solve(free, new Set());
    if (r.ok && ids.some((id) => dist(pos(r.sketch, id), pos(sk, id)) > 1e-9) && this.commit(free)) return;
    const [ax, ay] = Math.abs(off[0]) >= Math.abs(off[1]) ? [1, 0] : [0, 1];
    if (this.commit(moved([off[0] * ax, off[1] * ay]), ids)) return;
    this.commit(moved([off[0] * ay, off[1] * ax]), ids);
  }

  /** The left (or other) button's release; `wasClick` within the click distance. */
  up(e: PointerIn, wasClick: boolean): void {
    const press = this.pressAt;
    this.pressAt = null;
    this.last = e.p;
    if (this.drag) {
      this.drag = null;
      // what waited for the drag's end (the regions) is drawn now
      this.surface.redraw();
      return;
    }
    if (this.box) {
      const b = this.box;
      this.box = null;
      const px =
        b.startClient && e.client
          ? Math.max(Math.abs(e.client.x - b.startClient.x), Math.abs(e.client.y - b.startClient.y))
          : Math.max(Math.abs(e.p[0] - b.start[0]), Math.abs(e.p[1] - b.start[1])) / this.wpp();
      if (px >= 6) {
        const crossing = b.startClient && e.client ? e.client.x < b.startClient.x : e.p[0] < b.start[0];
        // the box is drawn on the screen, so the geometry is tested where the view shows it
        const onScreen = b.startClient && e.client ? this.surface.clientMap?.() : undefined;
        const got = onScreen
          ? boxSelect(
              this.sketch(),
              [b.startClient!.x, b.startClient!.y],
              [e.client!.x, e.client!.y],
              crossing,
              onScreen,
            )
          : boxSelect(this.sketch(), b.start, e.p, crossing);
        this.select(b.shift ? [...new Set([...this.selection(), ...got])] : got);
        this.surface.redraw();
        return;
      }
      if (this.isSelect() || this.toolId === 'stretch') {
        if (!b.shift) this.select([]);
        this.surface.redraw();
        return;
      }
      // with other tools a short box goes on as a click
    }
    if (e.button !== 0) return;
    if (this.armed) {
      this.armed = false;
      if (this.tool.release?.(this.point(e), wasClick)) {
        this.surface.redraw();
        return;
      }
    } else if (!wasClick && press && this.tool.release?.(this.point(e), false)) {
      this.surface.redraw();
      return;
    }
    if (wasClick) this.clickAt(e);
  }

  /** A click at the pointer, handed to the active tool. */
  clickAt(e: PointerIn): void {
    if (this.isSelect()) return;
    const at = this.point(e);
    this.toolClick(at);
  }

  /** Hands a click to the tool and lets the typed values see what it created. */
  toolClick(at: ToolPoint): void {
    const before = new Set(this.sketch().entities.map((x) => x.id));
    const first = this.tool.busy() ? undefined : at.p;
    const locks = this.typed.takeLocks();
    this.tool.click?.(at);
    const created = this.sketch()
      .entities.map((x) => x.id)
      .filter((id) => !before.has(id));
    this.typed.afterClick(created, locks, first);
    this.surface.redraw();
  }

  /**
   * Before the right-click menu: the item under the cursor is selected unless the selection holds it or
   * the tool is busy. Tells what the menu offers.
   */
  contextAt(p: V2): { busy: boolean; hasSel: boolean; dim: string | null } {
    const busy = this.busy();
    const h = this.hit(p);
    if (h && !busy && !this.selection().includes(h.id)) this.select([h.id]);
    const sel = this.selection();
    const dims = this.sketch().constraints.filter((c) => sel.includes(c.id) && isDimension(c.kind));
    return { busy, hasSel: sel.length > 0, dim: dims.length === 1 ? dims[0].id : null };
  }

  /** The tangent handles shown with the Select tool. */
  handles(): HandleEnd[] {
    return this.isSelect() ? splineHandles(this.sketch(), new Set(this.selection())) : [];
  }

  double(e: PointerIn): void {
    const h = this.isSelect() ? handleAt(this.handles(), e.p, 1.4 * this.tol()) : null;
    if (h) {
      const next = withTangent(this.sketch(), h.spline, h.i, null);
      if (next) this.commit(next);
      this.surface.redraw();
      return;
    }
    this.tool.double?.(this.point(e));
    this.surface.redraw();
  }

  // ---- keys and buttons ------------------------------------------------------------------------

  enter(): boolean {
    if (this.typed.enter()) {
      this.repoint();
      return true;
    }
    if (this.tool.enter?.()) {
      this.surface.redraw();
      return true;
    }
    return false;
  }

  escape(): boolean {
    if (this.typed.escape()) return true;
    if (this.surface.asking()) {
      this.surface.closeAsk();
      this.tool.reset();
      this.surface.redraw();
      return true;
    }
    if (this.tool.escape?.()) {
      this.surface.redraw();
      return true;
    }
    if (this.tool.busy()) {
      this.tool.reset();
      this.surface.redraw();
      return true;
    }
    if (!this.isSelect()) {
      this.setTool('select');
      return true;
    }
    if (this.selection().length) {
      this.select([]);
      return true;
    }
    return false;
  }

  busy(): boolean {
    return this.tool.busy() || this.surface.asking() || this.typed.busy();
  }

  ok(): void {
    if (this.enter()) return;
    if (this.busy()) {
      this.surface.closeAsk();
      this.tool.reset();
      this.surface.redraw();
    } else this.setTool('select');
  }

  cancel(): void {
    this.surface.closeAsk();
    this.tool.reset();
    this.typed.reset();
    this.setTool('select');
    this.surface.redraw();
  }

  prompt(): Prompt | null {
    if (this.surface.asking()) return null;
    const p = this.tool.prompt();
    if (!p) return null;
    const tip = this.typed.tip();
    return tip ? { step: p.step, tip } : p;
  }

  /** Publishes the prompt when it changed (nothing once the sketch was closed). */
  publishPrompt(p: Prompt | null): void {
    if (this.closed) return;
    const now = this.store.getState().sketchPrompt;
    if (JSON.stringify(now) !== JSON.stringify(p)) this.store.getState().setSketchPrompt(p);
  }

  deleteSelection(): void {
    const sel = new Set(this.selection());
    if (!sel.size) return;
    const sk = this.sketch();
    const ops = new SketchOps(sk);
    ops.sk.entities = ops.sk.entities.filter((e) => !sel.has(e.id) && !(e.kind === 'point' && sel.has(e.p)));
    ops.sk.constraints = ops.sk.constraints.filter((c) => !sel.has(c.id));
    this.select([]);
    this.commit(ops.clean());
  }

  private mapSelected(f: (e: SketchData['entities'][number], selPts: Set<string>) => SketchData['entities'][number]) {
    const sel = new Set(this.selection());
    if (!sel.size) return;
    const sk = this.sketch();
    const entities = sk.entities.map((e) => f(e, sel));
    // nothing the toggle applies to was selected: no change and no undo step
    if (entities.every((e, i) => e === sk.entities[i])) return;
    this.commit({ ...sk, entities });
  }

  toggleConstruction(): void {
    this.mapSelected((e, sel) => (sel.has(e.id) ? { ...e, construction: !e.construction } : e));
  }

  toggleCenterline(): void {
    this.mapSelected((e, sel) =>
      sel.has(e.id) && e.kind === 'line' ? { ...e, centerline: !e.centerline, construction: !e.centerline } : e,
    );
  }

  toggleCenterPoint(): void {
    this.mapSelected((e, sel) =>
      e.kind === 'point' && (sel.has(e.id) || sel.has(e.p)) ? { ...e, center: !e.center } : e,
    );
  }

  /** The box round all points and circles, in sketch coordinates; null without entities. */
  bounds(): { min: V2; max: V2 } | null {
    const sk = this.sketch();
    if (!sk.entities.length) return null;
    const min: V2 = [Infinity, Infinity];
    const max: V2 = [-Infinity, -Infinity];
    const grow = (p: V2, r = 0) => {
      min[0] = Math.min(min[0], p[0] - r);
      min[1] = Math.min(min[1], p[1] - r);
      max[0] = Math.max(max[0], p[0] + r);
      max[1] = Math.max(max[1], p[1] + r);
    };
    for (const p of sk.points) grow([p.x, p.y]);
    for (const e of sk.entities) {
      if (e.kind === 'circle') grow(pos(sk, e.c), Math.abs(e.r));
      if (e.kind === 'arc') grow(pos(sk, e.c), dist(pos(sk, e.c), pos(sk, e.p1)));
    }
    return { min, max };
  }

  /** The point ids of the selected entities and the selected points. */
  selectedPoints(): string[] {
    const sk = this.sketch();
    const sel = new Set(this.selection());
    const out = new Set<string>();
    for (const p of sk.points) if (sel.has(p.id)) out.add(p.id);
    for (const e of sk.entities) if (sel.has(e.id)) for (const id of pointIdsOf(e)) out.add(id);
    return [...out];
  }
}
