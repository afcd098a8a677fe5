// What the drawing tools share: a tool that collects clicks, one that also takes a press-drag-release, and
// the preview and box helpers.
import { dist } from '../../sketch/geom2';
import type { V2 } from '../../sketch/types';
import { type Draft, type OverlayLine, type Prompt, type SketchTool, type ToolHost, type ToolPoint } from './framework';
import type { SketchToolId } from './tools';

export const SEP = '  ·  ';
export const DEG = Math.PI / 180;
/**
 * Screen offset of a measurement box that follows the cursor: boxes are centred on their anchor, so this keeps the
 * whole box right of the cursor and a click goes to the view, not into the box.
 */
export const BESIDE_CURSOR = 60;
export const polyline = (pts: V2[], closed = false): OverlayLine => ({
  pts: closed ? [...pts, pts[0]] : pts,
  width: 1.6,
});
export const seg = (a: V2, b: V2): OverlayLine => ({ pts: [a, b], width: 1.6 });

/** Whether the click landed on an existing sketch point. */
export const onPoint = (at: ToolPoint) => !!at.snap?.id;

export abstract class ClickTool implements SketchTool {
  clicks: ToolPoint[] = [];
  constructor(
    readonly host: ToolHost,
    readonly id: SketchToolId,
  ) {}
  abstract prompt(): Prompt | null;
  busy(): boolean {
    return this.clicks.length > 0;
  }
  reset(): void {
    this.clicks = [];
  }
  stage(): string {
    return String(this.clicks.length);
  }
  /**
   * Takes the clicks before the shape's last one; true while it took this click. A second click on the
   * first is ignored.
   */
  protected collect(at: ToolPoint, before: number): boolean {
    if (this.clicks.length >= before) return false;
    if (this.clicks.length === 1 && dist(this.clicks[0].p, at.p) < 1e-6) return true;
    this.clicks.push(at);
    return true;
  }
  /** Commits a draft; the tool starts over either way. */
  protected done(d: Draft | null): boolean {
    this.clicks = [];
    return d ? this.host.commit(d.sk) : false;
  }
}

/** A two-click shape that a press, drag and release also gives: the press and release become its clicks. */
export abstract class DragClickTool extends ClickTool {
  protected pressed: ToolPoint | null = null;
  abstract click(at: ToolPoint): void;
  press(at: ToolPoint): boolean {
    this.pressed = this.clicks.length ? null : at;
    return this.pressed != null;
  }
  release(at: ToolPoint, click: boolean): boolean {
    const p = this.pressed;
    this.pressed = null;
    if (click || !p || this.clicks.length) return false;
    this.click(p);
    this.click(at);
    return true;
  }
}
