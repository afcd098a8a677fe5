// Work the view does ahead of its use (the room's environment map, the render studio's programs), one piece at
// a time: each piece runs when the page is idle, and the next waits until the graphics have finished the
// last. Software GL compiles and draws in its own process; a page that queued all of it at once would stall on
// its first question to the graphics for as long as the whole queue takes.

export { whenIdle } from '../../lib/idle';

/**
 * Resolves once the graphics have carried out every command given so far: a fence polled between tasks, so the
 * page never blocks on it. Without fences (WebGL 1, a lost context) it resolves in the next task.
 */
export function graphicsDone(gl: WebGL2RenderingContext | null | undefined, poll = 8): Promise<void> {
  return new Promise((ok) => {
    const sync = gl && typeof gl.fenceSync === 'function' ? gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0) : null;
    if (!gl || !sync) {
      setTimeout(ok, 0);
      return;
    }
    gl.flush();
    const check = () => {
      if (gl.isContextLost() || gl.getSyncParameter(sync, gl.SYNC_STATUS) === gl.SIGNALED) {
        gl.deleteSync(sync);
        ok();
      } else setTimeout(check, poll);
    };
    setTimeout(check, poll);
  });
}

export interface WarmTiming {
  idle: (fn: () => void) => void;
  done: () => Promise<void>;
}

/**
 * A piece of warm-up; what it returns, if anything, runs once the graphics have finished the piece. A piece
 * that loads what the next ones need (code split off the main script) returns the load's promise instead: the
 * queue waits for it, and the view goes on drawing meanwhile.
 */
export type WarmPiece = () => void | (() => void) | Promise<unknown>;

/** Runs its pieces in order, each in an idle moment once the graphics finished the one before. */
export class WarmQueue {
  private readonly pieces: WarmPiece[] = [];
  private running = false;
  private working = false;
  private stopped = false;
  private waiters: (() => void)[] = [];

  constructor(private readonly timing: WarmTiming) {}

  /** Adds a piece after those queued; a piece may add more. A failing piece is logged and the queue goes on. */
  add(piece: WarmPiece): void {
    if (this.stopped) return;
    this.pieces.push(piece);
    if (!this.running) this.next();
  }

  /**
   * A piece ran and the graphics have not finished it yet. The view draws no frame meanwhile: the page hands
   * a drawn frame on only once the graphics have done everything before it, and would wait for the piece.
   */
  get busy(): boolean {
    return this.working && !this.stopped;
  }

  /** Resolves once every piece queued so far (and those they added) has run and the graphics finished it. */
  idle(): Promise<void> {
    if (!this.running || this.stopped) return Promise.resolve();
    return new Promise((ok) => this.waiters.push(ok));
  }

  /** Drops what is still queued (the view is disposed). */
  stop(): void {
    this.stopped = true;
    this.pieces.length = 0;
    this.settle();
  }

  private next(): void {
    const piece = this.pieces.shift();
    if (!piece || this.stopped) {
      this.running = false;
      this.settle();
      return;
    }
    this.running = true;
    this.timing.idle(() => {
      if (this.stopped) return;
      this.working = true;
      let after: ReturnType<WarmPiece> = undefined;
      try {
        after = piece();
      } catch (e) {
        console.warn('view warm-up', e);
      }
      if (after instanceof Promise) {
        this.working = false;
        void after.catch((e: unknown) => console.warn('view warm-up', e)).then(() => this.next());
        return;
      }
      void this.timing.done().then(() => {
        this.working = false;
        try {
          after?.();
        } catch (e) {
          console.warn('view warm-up', e);
        }
        this.next();
      });
    });
  }

  private settle(): void {
    const w = this.waiters;
    this.waiters = [];
    for (const ok of w) ok();
  }
}
