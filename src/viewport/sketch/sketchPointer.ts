// The sketch editor's share of the 3D view's pointer and keys: presses, moves, releases and double clicks
// become points on the sketch plane for the editor's logic (`EditorCore`), and Enter, Escape and the keys of
// typed values reach it or its value boxes.
import type { Matrix4 } from 'three';
import { create } from 'zustand';
import type { Scene } from '../Scene';
import type { PlaneDef } from '../../model/types';
import type { V2 } from '../../sketch/types';
import type { KeyLike } from '../../environments/registry';
import type { EditorCore, PointerIn } from './core';

/** The cursor in sketch coordinates, for the view's readout; null outside a sketch. */
export const useSketchCursor = create<{ p: V2 | null }>(() => ({ p: null }));

/** Where the pointer is in sketch coordinates, or null when it is off the sketch. */
export const setSketchCursor = (p: V2 | null): void => useSketchCursor.setState({ p });

export class SketchPointer {
  constructor(
    private readonly scene: Scene,
    private readonly plane: PlaneDef,
    private readonly Minv: Matrix4,
    private readonly core: EditorCore,
    /** The typed-value boxes shown now, by key (see `SketchDraw.valueInputs`). */
    private readonly valueInputs: () => [string, HTMLInputElement | null][],
  ) {}

  /** Enter, Escape and the keys of typed values; true when taken. */
  keys(k: KeyLike): boolean {
    if (k.key === 'Enter') return this.core.enter();
    if (k.key === 'Escape') return this.core.escape();
    if (k.ctrlKey || k.metaKey || k.altKey) return false;
    const boxes = this.valueInputs();
    if (boxes.length) {
      const key = this.core.typed.activeKey() ?? boxes[0][0];
      const input = boxes.find(([name]) => name === key)?.[1];
      if (!input) return false;
      if (k.key === 'Tab') {
        input.focus();
        input.select();
        return true;
      }
      if (/^[0-9.,\-(]$/.test(k.key)) {
        input.focus();
        input.value = k.key === ',' ? '.' : k.key;
        this.core.typed.type(key, input.value);
        return true;
      }
      return false;
    }
    if (/^[0-9.\-(]$/.test(k.key)) return this.core.typed.precise(k.key, this.core.cursor());
    return false;
  }

  private toSketch(x: number, y: number): V2 {
    const q = this.scene.toPlane(x, y, this.plane, this.Minv);
    return [q.x, q.y];
  }

  private input(e: PointerEvent | MouseEvent): PointerIn {
    return {
      p: this.toSketch(e.clientX, e.clientY),
      button: e.button,
      shift: e.shiftKey,
      ctrl: e.ctrlKey || e.metaKey,
      alt: e.altKey,
      client: { x: e.clientX, y: e.clientY },
    };
  }

  /** True for events aimed at the overlay's own controls (value boxes, labels, panels). */
  private ownTarget(e: Event): boolean {
    const t = e.target as HTMLElement | null;
    return !!t?.closest?.('.dim-input, .dyn-input, .drive-panel, .sk-label');
  }

  onDown(e: PointerEvent): boolean {
    if (this.ownTarget(e)) return false;
    return this.core.down(this.input(e));
  }

  onMove(e: PointerEvent): void {
    const at = this.input(e);
    setSketchCursor(at.p);
    this.core.move(at, e.buttons);
  }

  onUp(e: PointerEvent, wasClick: boolean): void {
    if (this.ownTarget(e)) return;
    this.core.up(this.input(e), wasClick);
  }

  /** The pointer left the view. */
  onLeave(): void {
    this.core.leave();
  }

  onDouble(e: MouseEvent): void {
    if (this.ownTarget(e)) return;
    this.core.double(this.input(e));
  }
}
