// The render studio's place in the 3D view: while it is entered, the studio draws the frames on the view's
// renderer (refining picture by picture) and hears of every change of bodies, looks and style.
import { ACESFilmicToneMapping, type OrthographicCamera, type PerspectiveCamera, type WebGLRenderer } from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import { liveView } from '../../environments/registry';

declare module '../../environments/registry' {
  interface LiveViews {
    /**
     * Makes the render studio on a view's renderer; published by the render environment. A promise while the
     * studio's code still loads (it is loaded on first use); a rejected one when that failed.
     */
    studio: (renderer: WebGLRenderer) => StudioLike | Promise<StudioLike>;
  }
}

/** What prepares the render studio's raster stage ahead of its first use (see `StudioSlot.warm`). */
export interface StudioWarmUp {
  /**
   * Each prepares programs the pieces draw with (builds them, or draws with them into targets of their own),
   * drawing nothing into the view; run before the pieces.
   */
  links: (() => void)[];
  /** Each draws part of the stage into one pixel of the view. */
  pieces: (() => void)[];
}

/** The render studio as the view drives it (built by the render environment). */
export interface StudioLike {
  setBodies(meshes: BodyMesh[], looks: Record<number, string>): void;
  apply(settings: unknown): void;
  cameraChanged(): void;
  /** Draws a frame; true while the picture is still refining. */
  render(camera: OrthographicCamera | PerspectiveCamera): boolean;
  restart(): void;
  readonly samples: number;
  /** Why the picture is a raster preview although ray tracing was asked for (no path tracer here); else null. */
  readonly fallback?: string | null;
  /** Ray tracing runs (or is being prepared); false while the raster preview stands in for it. */
  readonly tracing?: boolean;
  /** The path tracer is being made or its programs compile; the raster preview shows meanwhile. */
  readonly preparing?: boolean;
  /** The user asked for a render: the tracer starts now wherever it can run. */
  startTracing?(): void;
  /** What prepares the raster stage for a camera (see `StudioSlot.warm`). */
  warm?(camera: OrthographicCamera | PerspectiveCamera): StudioWarmUp;
  dispose(): void;
}

export class StudioSlot {
  /** The studio while it holds the view. */
  live: StudioLike | null = null;
  /** True while the studio's picture is still refining, so every frame is drawn. */
  refining = false;
  private meshes: BodyMesh[] = [];
  private looks: Record<number, string> = {};
  /** The studio being made while its code loads, and the settings it is to start with once made. */
  private coming: { settings: unknown } | null = null;

  constructor(
    private readonly renderer: WebGLRenderer,
    private readonly request: () => void,
  ) {}

  /**
   * Hands the view to the render studio (made once, on this renderer). While its code loads the view goes on
   * drawing itself; the studio takes over once made, unless the view was left meanwhile.
   */
  enter(settings: unknown): void {
    if (this.coming) {
      this.coming.settings = settings;
      return;
    }
    if (!this.live) {
      const make = liveView('studio');
      if (!make) return;
      const made = make(this.renderer);
      if (made instanceof Promise) {
        const coming = { settings };
        this.coming = coming;
        made.then(
          (studio) => {
            if (this.coming !== coming) return studio.dispose();
            this.coming = null;
            this.live = studio;
            this.enter(coming.settings);
          },
          (e: unknown) => {
            // the render environment tells the user; the view stays the plain one
            if (this.coming === coming) this.coming = null;
            console.error('studio load', e);
          },
        );
        return;
      }
      this.live = made;
    }
    this.live.setBodies(this.meshes, this.looks);
    this.update(settings);
  }

  update(settings: unknown): void {
    if (this.coming) this.coming.settings = settings;
    if (!this.live) return;
    this.live.apply(settings);
    this.live.restart();
    this.refining = true;
    this.request();
  }

  exit(): void {
    this.coming = null;
    if (!this.live) return;
    try {
      this.live.dispose();
    } catch (e) {
      console.error('studio dispose', e);
    }
    this.live = null;
    this.refining = false;
    this.renderer.setRenderTarget(null);
    this.renderer.autoClear = false;
    this.renderer.toneMapping = ACESFilmicToneMapping;
    this.renderer.setClearColor(0x000000, 0);
    this.request();
  }

  /**
   * Prepares the studio's stage ahead of its first use, one piece at a time (the view runs each while the page
   * is idle), and keeps its programs (`keep` holds the renderer's programs before the stand-in studio is
   * disposed): entering the studio then finds its programs linked and its gradient's reflections made instead
   * of freezing on them. First the links, through `link` (they draw nothing into the view), then the pieces,
   * through `add`: they draw into one pixel of the view, which is drawn again after each. While the studio's
   * code loads, the answer is a promise that ends once the pieces are queued.
   */
  warm(
    camera: () => OrthographicCamera | PerspectiveCamera,
    keep: () => void,
    add: (piece: () => void) => void,
    link: (piece: () => void) => void,
  ): void | Promise<void> {
    const make = liveView('studio');
    if (this.live || this.coming || !make) return;
    const made = make(this.renderer);
    const stage = (studio: StudioLike) => {
      const { links, pieces } = studio.warm?.(camera()) ?? { links: [], pieces: [] };
      for (const piece of links) link(piece);
      for (const piece of pieces)
        add(() => {
          piece();
          this.request();
        });
      add(() => {
        try {
          keep();
        } finally {
          studio.dispose();
        }
      });
    };
    if (!(made instanceof Promise)) return stage(made);
    // the pieces are queued once the studio's code is there; a failed load is told when the user enters it
    return made.then(stage, (e: unknown) => console.warn('studio warm-up skipped', e));
  }

  /** The user asked for a render (Render Image): the studio starts its tracer and refines. */
  startTracing(): void {
    if (!this.live) return;
    this.live.startTracing?.();
    this.refining = true;
    this.request();
  }

  /** The bodies and their looks changed (kept for a studio entered later). */
  bodiesChanged(meshes: BodyMesh[], looks: Record<number, string>): void {
    this.meshes = meshes;
    this.looks = looks;
    this.live?.setBodies(meshes, looks);
  }

  /** Something the picture shows changed (the view's size, a style): the studio starts refining again. */
  restart(): void {
    if (!this.live) return;
    this.live.restart();
    this.refining = true;
    this.request();
  }

  /** The camera moved: the studio starts refining from it, at low resolution while it moves. */
  cameraMoved(): void {
    if (!this.live) return;
    this.live.cameraChanged();
    this.refining = true;
  }

  /** Draws the frame when the studio holds the view; false when the view draws itself. */
  draw(camera: OrthographicCamera | PerspectiveCamera): boolean {
    if (!this.live) return false;
    try {
      this.refining = this.live.render(camera);
    } catch (e) {
      console.error('studio render', e);
      this.refining = false;
    }
    return true;
  }
}
