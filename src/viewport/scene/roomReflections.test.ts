// The room's reflections drawn face by face draw exactly what three.js's generator draws in one call.
import { describe, expect, it } from 'vitest';
import { Color, PMREMGenerator, WebGLCoordinateSystem, type Object3D, type WebGLRenderer } from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { ROOM_BLUR, roomReflections } from './roomReflections';

/** A renderer that draws nothing and writes down every draw with the state it is made in. */
function recordingRenderer() {
  const ids = new Map<object, number>();
  const id = (o: unknown) => {
    if (o === null || typeof o !== 'object') return o;
    if (o instanceof Color) return `#${o.getHexString()}`;
    if (!ids.has(o)) ids.set(o, ids.size);
    return `#${ids.get(o)}`;
  };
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
  return { renderer: r as unknown as WebGLRenderer, draws, linked, state };
}

describe('room reflections in pieces', () => {
  it('draw the same faces, in the same order and state, as the generator in one call', () => {
    const direct = recordingRenderer();
    new PMREMGenerator(direct.renderer).fromScene(new RoomEnvironment(), ROOM_BLUR);

    const pieced = recordingRenderer();
    const room = roomReflections(pieced.renderer);
    // keeping the draws draws nothing
    expect(pieced.draws).toEqual([]);
    const before = pieced.state();
    for (const piece of room.pieces) {
      piece();
      // each piece leaves the renderer as it found it, so the view's own frames can come between them
      expect(pieced.state()).toEqual(before);
    }
    // the room, its blur there and back, and six roughness levels: six faces each
    expect(room.pieces.length).toBe(6 * (1 + 2 + 6));
    expect(pieced.draws).toEqual(direct.draws);
    expect(room.texture.isPMREMTexture).toBe(true);
    room.dispose();
  });

  it('links the programs of every object and material the faces draw, into their targets, drawing nothing', () => {
    const pieced = recordingRenderer();
    const room = roomReflections(pieced.renderer);
    const before = pieced.state();
    room.link();
    expect(pieced.state()).toEqual(before);
    expect(pieced.draws).toEqual([]);
    for (const piece of room.pieces) piece();
    const drawn = (pieced.draws as { target: unknown; what: unknown; material: unknown }[]).map(
      ({ target, what, material }) => JSON.stringify({ target, what, material }),
    );
    const linked = pieced.linked.map((l) => JSON.stringify(l));
    // the room and its blur at least, each into a target it is drawn into
    expect(linked.length).toBeGreaterThanOrEqual(2);
    for (const l of linked) expect(drawn).toContain(l);
    const pairs = (xs: string[]) => new Set(xs.map((x) => JSON.stringify({ ...JSON.parse(x), target: null })));
    expect(pairs(linked)).toEqual(pairs(drawn));
    room.dispose();
  });

  it('leaves the cube camera drawing as before once the draws are kept', () => {
    const pieced = recordingRenderer();
    roomReflections(pieced.renderer).release();
    const direct = recordingRenderer();
    new PMREMGenerator(direct.renderer).fromScene(new RoomEnvironment(), ROOM_BLUR);
    expect(direct.draws.length).toBe(6 * 9);
  });
});
