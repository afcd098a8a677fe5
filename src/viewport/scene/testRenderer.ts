// A stand-in for three.js's renderer in tests of what is drawn into render targets.
import { Color, WebGLCoordinateSystem, type Object3D, type WebGLRenderer } from 'three';

/** A renderer that draws nothing and writes down every draw with the state it is made in. */
export function recordingRenderer() {
  const ids = new Map<object, number>();
  const id = (o: unknown) => {
    if (o === null || typeof o !== 'object') return o;
    if (o instanceof Color) return `#${o.getHexString()}`;
    if (!ids.has(o)) ids.set(o, ids.size);
    return `#${ids.get(o)}`;
  };
  /** The object recorded under an id. */
  const objectOf = (name: unknown) => [...ids].find(([, n]) => `#${n}` === name)?.[0];
  const draws: unknown[] = [];
  const linked: unknown[] = [];
  let target: { texture: { mipmapsAutoUpdate: boolean }; viewport: { toArray(): number[] } } | null = null;
  let face = 0;
  let level = 0;
  // the clear colour the graphics hold, as three.js sets it: a scene's colour background, or setClearColor
  let glClear = '#000000/0';
  const clearColor = new Color(0x000000);
  const r = {
    isWebGLRenderer: true,
    coordinateSystem: WebGLCoordinateSystem,
    autoClear: false,
    autoClearColor: true,
    autoClearDepth: true,
    autoClearStencil: true,
    xr: { enabled: false },
    state: { buffers: { depth: { getReversed: () => false } } },
    getClearColor: (c: Color) => c.copy(clearColor),
    getClearAlpha: () => 0,
    setClearColor(c: Color, a: number) {
      glClear = `#${c.getHexString()}/${a}`;
    },
    getRenderTarget: () => target,
    getActiveCubeFace: () => face,
    getActiveMipmapLevel: () => level,
    setRenderTarget(t: typeof target, f = 0, l = 0) {
      target = t;
      face = f;
      level = l;
    },
    clearDepth() {
      draws.push('clearDepth');
    },
    compile(what: Object3D & { material?: { name: string } }) {
      linked.push({ target: id(target), what: what.name || what.type, material: what.material?.name ?? null });
    },
    render(
      what: Object3D & { material?: { name: string; uniforms?: Record<string, { value: unknown }> } },
      cam: Object3D,
    ) {
      const m = what.material;
      const bg = (what as { background?: unknown }).background;
      if (bg instanceof Color) glClear = `#${bg.getHexString()}/1`;
      draws.push({
        target: id(target),
        face,
        level,
        camera: cam.matrixWorld.toArray().map((x) => Math.round(x * 1e6) / 1e6),
        what: what.name || what.type,
        background: id((what as { background?: unknown }).background ?? null),
        material: m?.name ?? null,
        uniforms: m?.uniforms ? Object.entries(m.uniforms).map(([k, u]) => [k, id(u.value)]) : null,
        clear: [r.autoClear, r.autoClearColor, r.autoClearDepth, r.autoClearStencil],
        viewport: target?.viewport.toArray(),
        mipmaps: target?.texture.mipmapsAutoUpdate,
      });
    },
  };
  const state = () => ({
    target,
    face,
    level,
    glClear,
    clear: [r.autoClear, r.autoClearColor, r.autoClearDepth, r.autoClearStencil],
  });
  return { renderer: r as unknown as WebGLRenderer, draws, linked, state, objectOf };
}
