// The sketch editor in the 3D view: one per open sketch. It puts together the sketch's drawing in the scene
// (`SketchDraw`), its share of the view's pointer and keys (`SketchPointer`) and the editor's logic
// (`EditorCore`), registers the sketch environment (keys and commands) and publishes itself as the view's
// `sketchEditor` while it lives.
import type { Scene } from '../Scene';
import type { SketchFeature } from '../../model/types';
import type { V2, V3 } from '../../sketch/types';
import { publishView, registerEnvironment, type KeyLike } from '../../environments/registry';
import { EditorCore, type EditorStore, type EditorSurface } from './core';
import { sketchAction, type AskField, type AskModes, type AskSubmit, type MEdge } from './framework';
import { SketchDraw } from './sketchDraw';
import { SketchPointer, setSketchCursor } from './sketchPointer';
import { sketchUnder } from './hits';

export { useSketchCursor } from './sketchPointer';

declare module '../../environments/registry' {
  interface LiveViews {
    /** The open sketch's editor in the 3D view. */
    sketchEditor: SketchEditor;
  }
}

export class SketchEditor implements EditorSurface {
  readonly core: EditorCore;
  private readonly drawn: SketchDraw;
  private readonly pointer: SketchPointer;
  private readonly off: (() => void)[] = [];
  private disposed = false;

  constructor(
    readonly scene: Scene,
    readonly feature: SketchFeature,
    private readonly store: EditorStore,
  ) {
    this.drawn = new SketchDraw(scene, feature.plane, store, () => this.core);
    this.core = new EditorCore(this, store);
    this.pointer = new SketchPointer(scene, feature.plane, this.drawn.Minv, this.core, () => this.drawn.valueInputs());
    this.off.push(this.drawn.start());
    this.off.push(this.register());
    this.off.push(publishView('sketchEditor', this));
    this.redraw();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.drawn.halt();
    this.core.dispose();
    for (const f of this.off) f();
    this.drawn.dispose();
    setSketchCursor(null);
    this.scene.request();
  }

  // ---- the sketch environment ----------------------------------------------------------------------

  private register(): () => void {
    const c = this.core;
    return registerEnvironment({
      id: 'sketch',
      state: { idle: true },
      keys: (k) => this.keys(k),
      commands: {
        'sketch.ok': () => c.ok(),
        'sketch.cancel': () => c.cancel(),
        'sketch.autoConstrain': () => this.action('autoConstrain', undefined, 'Auto Constrain'),
        'sketch.drive': (id?: string) => this.action('drive', id, 'Drive Dimension'),
        'sketch.editDimension': (id: string) => this.action('editDimension', id, 'Edit Dimension'),
        'sketch.deleteConstraints': () => this.action('deleteConstraints', undefined, 'Delete Constraints'),
        'sketch.delete': () => c.deleteSelection(),
        'sketch.format': (what) =>
          what === 'construction'
            ? c.toggleConstruction()
            : what === 'centerline'
              ? c.toggleCenterline()
              : c.toggleCenterPoint(),
      },
    });
  }

  private action<K extends 'autoConstrain' | 'drive' | 'editDimension' | 'deleteConstraints'>(
    id: K,
    arg: Parameters<NonNullable<ReturnType<typeof sketchAction<K>>>>[1],
    label: string,
  ): void {
    const run = sketchAction(id);
    if (run) run(this.core, arg, this.store);
    else this.store.getState().toast(`${label} is not available in this version yet`, 'error');
    this.redraw();
  }

  /** Enter, Escape and the keys of typed values; true when taken. */
  keys(k: KeyLike): boolean {
    return this.pointer.keys(k);
  }

  // ---- the surface ------------------------------------------------------------------------------

  wpp(): number {
    return this.drawn.wpp();
  }

  gridStep(): number {
    return this.drawn.gridStep();
  }

  modelEdges(): MEdge[] {
    return this.drawn.modelEdges();
  }

  view(): Scene {
    return this.scene;
  }

  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void {
    this.drawn.ask(at, fields, submit, modes);
  }

  closeAsk(): void {
    this.drawn.closeAsk();
  }

  asking(): boolean {
    return this.drawn.asking();
  }

  /** The client pixel of a sketch point (page coordinates of the view's host). */
  clientOf(p: V2): { x: number; y: number } {
    return this.drawn.clientOf(p);
  }

  /** Sketch points to client pixels, with the view's place on the page read once. */
  clientMap(): (p: V2) => V2 {
    return this.drawn.clientMap();
  }

  /** How much of the sketch and of its labels lies under a box in client pixels (0: nothing). */
  coverage(box: { left: number; top: number; right: number; bottom: number }): number {
    const under = sketchUnder(this.core.sketch(), [box.left, box.top], [box.right, box.bottom], this.clientMap());
    return under + this.drawn.overlaysUnder(box);
  }

  redraw(): void {
    this.drawn.redraw();
  }

  refresh(): void {
    this.drawn.refresh();
  }

  /** The box round the sketch in world coordinates, or null without entities (Zoom All). */
  worldBounds(): { min: V3; max: V3 } | null {
    return this.drawn.worldBounds();
  }

  // ---- pointer -----------------------------------------------------------------------------------

  onDown(e: PointerEvent): boolean {
    return this.pointer.onDown(e);
  }

  onMove(e: PointerEvent): void {
    this.pointer.onMove(e);
  }

  onUp(e: PointerEvent, wasClick: boolean): void {
    this.pointer.onUp(e, wasClick);
  }

  /** The pointer left the view. */
  onLeave(): void {
    this.pointer.onLeave();
  }

  onDouble(e: MouseEvent): void {
    this.pointer.onDouble(e);
  }

  cursorPos(): V2 {
    return this.core.cursor();
  }
}
