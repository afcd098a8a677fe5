// A 3D view's draw loop: one check an animation frame, a frame drawn only when one was asked for, and those
// waiting for the next frame or told after every frame.

/** What the loop drives of its view. */
export interface LoopedView {
  /** Moves the view's animations on to `now` (ms). */
  step(now: number): void;
  /** The view draws frames of its own accord (the studio refining its picture). */
  refining(): boolean;
  /** The view may draw now (nothing under way that a frame would wait for). */
  mayDraw(): boolean;
  draw(): void;
}

/** One per view, started once the view's parts are in place and stopped when it is disposed. */
export class DrawLoop {
  private needs = true;
  private frame = 0;
  private stopped = false;
  private waiters: (() => void)[] = [];
  private readonly listeners = new Set<() => void>();

  constructor(private readonly view: LoopedView) {}

  /** Checks every animation frame from now on until stopped. */
  start(): void {
    const loop = () => {
      if (this.stopped) return;
      this.frame = requestAnimationFrame(loop);
      this.tick();
    };
    this.frame = requestAnimationFrame(loop);
  }

  stop(): void {
    this.stopped = true;
    cancelAnimationFrame(this.frame);
  }

  /** Asks for a redraw on the next animation frame. */
  request(): void {
    this.needs = true;
  }

  private tick(): void {
    this.view.step(performance.now());
    if (!this.needs && !this.view.refining()) return;
    // a frame drawn while the graphics still work on a warm-up piece would hold the page until they are done
    if (!this.view.mayDraw()) return;
    this.needs = false;
    this.view.draw();
  }

  /** Resolves once the next frame has been drawn (a redraw is asked for). */
  nextFrame(): Promise<void> {
    return new Promise((ok) => {
      this.waiters.push(ok);
      this.request();
    });
  }

  /** A frame was drawn: those waiting for it go on. */
  frameDrawn(): void {
    const w = this.waiters;
    this.waiters = [];
    for (const ok of w) ok();
  }

  /** Tells those that follow every drawn frame of the view itself. */
  tellListeners(): void {
    for (const l of this.listeners) l();
  }

  /** Calls fn after every drawn frame; returns the function that stops it. */
  addRenderListener(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
}
