// Reflections made by three.js's generator (PMREM) in pieces the page can paint between.
//
// The generator draws up to some fifty cube faces in one call (the source, its blur, one set per roughness
// level). Software GL takes seconds over them, and the page's next frame waits for all of it. Here the
// generator runs as it is, but every cube camera's draw of six faces that it asks for is kept instead of
// drawn, with the state it had then (target, level, viewport, material and uniforms, clearing, background),
// and replayed later face by face, each as a piece of its own: the same draws in the same order give the
// same texture, and the page gets its frames between them.
import {
  Color,
  CubeCamera,
  PMREMGenerator,
  ShaderMaterial,
  type Material,
  type Mesh,
  type Object3D,
  type PerspectiveCamera,
  type Scene,
  type Texture,
  type Vector4,
  type WebGLCubeRenderTarget,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';

/** The reflections in pieces: run `pieces` in order, then `texture` is the finished map. */
export interface ReflectionPieces {
  /**
   * One for each program the pieces draw with: asks the graphics to build it, into a target it is drawn into,
   * drawing nothing. Run a moment before the first piece, the pieces then find their programs built instead of
   * waiting for them.
   */
  readonly links: (() => void)[];
  /** Every link at once. */
  readonly link: () => void;
  /**
   * One for each program too, run after the links: draws the first face that program draws. A program's first
   * draw is where the page waits for the graphics (its link, its uniforms, its pipeline); done here, another
   * run of the generator on the same kind of map (three.js's own, inside a draw) waits for none of it.
   */
  readonly firsts: (() => void)[];
  /** Each draws one cube face and leaves the renderer as it found it. */
  readonly pieces: (() => void)[];
  readonly texture: Texture;
  /** Frees what the pieces draw with (after the last one, or when they are dropped). */
  release(): void;
  /** Frees the finished map too. */
  dispose(): void;
}

type Uniforms = Record<string, { value: unknown }>;

/** One cube camera's draw as the generator asked for it. */
interface KeptDraw {
  camera: CubeCamera;
  target: WebGLCubeRenderTarget;
  level: number;
  what: Object3D;
  material: Material | null;
  uniforms: [string, unknown][];
  viewport: Vector4;
  clear: [boolean, boolean, boolean, boolean];
  background: unknown;
  mipmapsAutoUpdate: boolean;
}

function keep(camera: CubeCamera, renderer: WebGLRenderer, what: Object3D): KeptDraw {
  const target = camera.renderTarget;
  const material = (what as Mesh).isMesh ? ((what as Mesh).material as Material) : null;
  const uniforms = material instanceof ShaderMaterial ? (material.uniforms as Uniforms) : {};
  const background = (what as Scene).isScene ? (what as Scene).background : undefined;
  return {
    camera,
    target,
    level: camera.activeMipmapLevel,
    what,
    material,
    // the generator sets these afresh before each draw, so their values now are the draw's
    uniforms: Object.entries(uniforms).map(([k, u]) => [k, u.value]),
    viewport: target.viewport.clone(),
    clear: [renderer.autoClear, renderer.autoClearColor, renderer.autoClearDepth, renderer.autoClearStencil],
    background: background instanceof Color ? background.clone() : background,
    mipmapsAutoUpdate: target.texture.mipmapsAutoUpdate,
  };
}

/** Draws face `face` of a kept draw as the cube camera would have, then puts the renderer back. */
function drawFace(renderer: WebGLRenderer, d: KeptDraw, face: number): void {
  asKept(renderer, d, face, (what, camera) => renderer.render(what, camera));
}

/**
 * Runs `act` with the renderer, the drawn object and its material set as for face `face` of a kept draw (the
 * target, level, clearing, uniforms and background), then puts them back.
 */
function asKept(
  renderer: WebGLRenderer,
  d: KeptDraw,
  face: number,
  act: (what: Object3D, camera: PerspectiveCamera) => void,
): void {
  const cam = d.camera;
  if (face === 0) {
    if (cam.parent === null) cam.updateMatrixWorld();
    if (cam.coordinateSystem !== renderer.coordinateSystem) {
      cam.coordinateSystem = renderer.coordinateSystem;
      cam.updateCoordinateSystem();
    }
  }
  const was = {
    target: renderer.getRenderTarget(),
    face: renderer.getActiveCubeFace(),
    level: renderer.getActiveMipmapLevel(),
    clear: [renderer.autoClear, renderer.autoClearColor, renderer.autoClearDepth, renderer.autoClearStencil],
    clearColor: renderer.getClearColor(new Color()),
    clearAlpha: renderer.getClearAlpha(),
    xr: renderer.xr.enabled,
    viewport: d.target.viewport.clone(),
    background: (d.what as Scene).isScene ? (d.what as Scene).background : undefined,
    material: d.material ? (d.what as Mesh).material : null,
  };
  const uniforms = d.material instanceof ShaderMaterial ? (d.material.uniforms as Uniforms) : {};
  const values = Object.entries(uniforms).map(([k, u]) => [k, u.value] as const);
  if (d.material) (d.what as Mesh).material = d.material;
  for (const [k, v] of d.uniforms) uniforms[k].value = v;
  if ((d.what as Scene).isScene) (d.what as Scene).background = d.background as Scene['background'];
  [renderer.autoClear, renderer.autoClearColor, renderer.autoClearDepth, renderer.autoClearStencil] = d.clear;
  renderer.xr.enabled = false;
  d.target.viewport.copy(d.viewport);
  // the cube camera lets the target make its mip levels only with its last face
  const texture = d.target.texture;
  texture.mipmapsAutoUpdate = face === 5 ? d.mipmapsAutoUpdate : false;
  try {
    renderer.setRenderTarget(d.target as WebGLRenderTarget, face, d.level);
    if (renderer.state.buffers.depth.getReversed() && !renderer.autoClear) renderer.clearDepth();
    act(d.what, cam.children[face] as PerspectiveCamera);
  } finally {
    // a scene with a colour background leaves the graphics' clear colour at it (the room's is opaque black),
    // and the view clears with it before its next frame
    renderer.setClearColor(was.clearColor, was.clearAlpha);
    texture.mipmapsAutoUpdate = d.mipmapsAutoUpdate;
    renderer.setRenderTarget(was.target, was.face, was.level);
    renderer.xr.enabled = was.xr;
    [renderer.autoClear, renderer.autoClearColor, renderer.autoClearDepth, renderer.autoClearStencil] = was.clear;
    d.target.viewport.copy(was.viewport);
    if ((d.what as Scene).isScene) (d.what as Scene).background = was.background as Scene['background'];
    if (d.material) (d.what as Mesh).material = was.material as Material;
    for (const [k, v] of values) uniforms[k].value = v;
  }
}

/**
 * Runs three.js's generator (`make` asks it for one map) with every cube camera's draw kept instead of drawn;
 * the pieces draw them face by face. Nothing reaches the graphics until the first piece or link runs.
 * `freeSource` frees what the map is made from, with the generator.
 */
export function reflectionsInPieces(
  renderer: WebGLRenderer,
  make: (generator: PMREMGenerator) => WebGLCubeRenderTarget,
  freeSource: () => void = () => {},
): ReflectionPieces {
  const pmrem = new PMREMGenerator(renderer);
  const kept: KeptDraw[] = [];
  const update = Object.getOwnPropertyDescriptor(CubeCamera.prototype, 'update')!;
  let target!: WebGLCubeRenderTarget;
  CubeCamera.prototype.update = function (this: CubeCamera, r: WebGLRenderer, what: Object3D) {
    kept.push(keep(this, r, what));
  };
  try {
    target = make(pmrem);
  } finally {
    Object.defineProperty(CubeCamera.prototype, 'update', update);
  }
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    pmrem.dispose();
    freeSource();
  };
  // one program per object and material drawn (the blur draws differ only in their uniforms)
  const firsts = kept.filter((d, i) => kept.findIndex((e) => e.what === d.what && e.material === d.material) === i);
  const links = firsts.map((d) => () => asKept(renderer, d, 0, (what, camera) => renderer.compile(what, camera)));
  const pieces = kept.flatMap((d) => [0, 1, 2, 3, 4, 5].map((face) => () => drawFace(renderer, d, face)));
  return {
    links,
    link: () => links.forEach((l) => l()),
    firsts: firsts.map((d) => pieces[6 * kept.indexOf(d)]),
    pieces,
    texture: target.texture,
    release,
    dispose() {
      release();
      target.dispose();
    },
  };
}
