// What a 3D view prepares ahead of its use, piece by piece while the page is idle (the first frame's programs,
// the room's reflections, the render studio's stage), and its canvas kept out of the page's picture meanwhile.
import { Group, type Object3D, type Scene as ThreeScene, type WebGLRenderer } from 'three';
import { whenAppReady } from '../../lib/ready';
import type { CameraRig } from './cameraRig';
import { offPicture } from './offPicture';
import type { OverlayLayer } from './overlayLayer';
import { ProgramKeeper, readLinks, type KeptProgram } from './programs';
import { roomReflections, type RoomReflections } from './roomReflections';
import type { StudioSlot } from './studioSlot';
import { graphicsDone, WarmQueue, whenIdle } from './warmQueue';

/** What the warm-up reaches of its view. */
export interface WarmedView {
  renderer: WebGLRenderer;
  three: ThreeScene;
  camera: CameraRig;
  overlays: OverlayLayer;
  studioSlot: StudioSlot;
  /** Draws a frame now. */
  draw(): void;
  request(): void;
  disposed(): boolean;
}

/** One per view, made with it once its parts are in place, stopped and disposed with it. */
export class ViewWarmup {
  /** What the view prepares ahead of its use, piece by piece while the page is idle. */
  private readonly queue: WarmQueue;
  /** The room's reflections, made a cube face at a time; the bodies show them once the last face is drawn. */
  private readonly room: RoomReflections;
  private readonly programs = new ProgramKeeper();
  /** The first frame has reached the page; until then the loop draws nothing (see `offPicture`). */
  private shown = false;

  /**
   * `putBack` puts the view's canvas back into the page's picture: the view takes it out before the canvas
   * joins the page, and it stays out until the first frame is drawn.
   */
  constructor(
    private readonly view: WarmedView,
    private putBack: (() => void) | null,
  ) {
    // The first frame needs neither the room's reflections (no bodies yet) nor the render studio, so both are
    // prepared after it, in pieces while the page is idle: the reflections one cube face at a time (software
    // GL takes seconds over all of them, and a frame drawn meanwhile would wait for the lot), then the
    // studio's stage drawn into a corner of the view so its programs and its gradient's reflections are
    // ready when the studio is entered.
    const { renderer } = view;
    const gl = renderer.getContext() as WebGL2RenderingContext;
    this.queue = new WarmQueue({ idle: (fn) => whenIdle(fn), done: () => graphicsDone(gl) });
    // the first frame too: software GL makes each of its programs anew, and the page would wait for them;
    // they are asked for a moment ahead, so the graphics build them between the page's tasks
    this.queue.add(() => this.linkFrame());
    this.offPicture(() => view.draw());
    this.room = roomReflections(renderer);
    this.queue.add(() => this.room.link());
    for (const piece of this.room.pieces) this.queue.add(piece);
    this.queue.add(() => this.showReflections());
    // the studio's stage only once the window is shown, so it never holds up start-up
    whenAppReady(() =>
      this.queue.add(() =>
        view.studioSlot.warm(
          () => view.camera.active,
          () => this.keepPrograms(),
          (piece) => this.offPicture(piece),
          (piece) => this.queue.add(() => (view.disposed() ? undefined : piece())),
        ),
      ),
    );
  }

  /** True when the loop may draw: the first frame reached the page and no warm-up piece is under way. */
  get mayDraw(): boolean {
    return this.shown && !this.queue.busy;
  }

  /** Holds every program the renderer has made so far, so that disposing materials never deletes one. */
  keepPrograms(): void {
    this.programs.keep(this.view.renderer.info.programs as unknown as KeptProgram[] | undefined);
  }

  /**
   * Queues a piece that draws into the view, run with the canvas out of the page's picture (a still of the last
   * frame in its place) until the graphics have finished it.
   */
  private offPicture(piece: () => void): void {
    this.queue.add(() => {
      if (this.view.disposed()) return;
      // the canvas is already out of the picture before its first frame
      this.putBack ??= offPicture(this.view.renderer.domElement, this.shown ? () => this.view.draw() : null);
      piece();
      return () => {
        this.putBack?.();
        this.putBack = null;
        this.shown = true;
        this.view.request();
      };
    });
  }

  /** Asks the graphics to build the programs the next frame draws with, drawing nothing. */
  private linkFrame(): void {
    const { camera, renderer } = this.view;
    if (this.view.disposed()) return;
    camera.beforeDraw();
    this.view.overlays.beforeDraw();
    renderer.compile(this.view.three, camera.active);
    camera.linkCorners(renderer);
  }

  /** The room's last face is drawn: the bodies show its reflections from the next frame. */
  private showReflections(): void {
    if (this.view.disposed()) return;
    this.room.release();
    this.view.three.environment = this.room.texture;
    this.view.request();
  }

  /**
   * Compiles the programs of the samples' materials, lit as the view's own objects are, in an idle moment once
   * the earlier warm-up is done, their links read once the graphics have made them. The samples are compiled,
   * never drawn; their materials stay the caller's.
   */
  warmPrograms(samples: Object3D[]): void {
    this.queue.add(() => {
      if (this.view.disposed()) return;
      const holder = new Group();
      holder.add(...samples);
      this.view.renderer.compile(holder, this.view.camera.active, this.view.three);
      return () => {
        readLinks(this.view.renderer, samples);
        this.keepPrograms();
      };
    });
  }

  /** Resolves once the warm-up queued so far is done. */
  idle(): Promise<void> {
    return this.queue.idle();
  }

  /** Stops the warm-up and puts the canvas back into the page's picture. */
  stop(): void {
    this.queue.stop();
    this.putBack?.();
  }

  /** Frees the room's reflections. */
  dispose(): void {
    this.room.dispose();
  }
}
