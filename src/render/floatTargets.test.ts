// The float target check against a fake WebGL 2 context: what it decides for each missing piece, and that it
// leaves the context's bindings and objects as they were.
import { describe, expect, it } from 'vitest';
import { floatTargetSupport } from './floatTargets';

interface FakeOptions {
  webgl2?: boolean;
  extension?: boolean;
  status?: number;
  error?: number;
  lost?: boolean;
}

const COMPLETE = 0x8cd5;
const INCOMPLETE_ATTACHMENT = 0x8cd6;

function fakeContext(o: FakeOptions = {}) {
  const live = new Set<object>();
  const bound = { texture: 'old texture' as unknown, framebuffer: 'old framebuffer' as unknown };
  const formats: number[] = [];
  const gl = {
    getExtension: (name: string) => (name === 'EXT_color_buffer_float' && o.extension !== false ? {} : null),
    getParameter: (p: number) => (p === 0x8069 ? bound.texture : p === 0x8ca6 ? bound.framebuffer : null),
    createTexture: () => {
      if (o.lost) return null;
      const t = { kind: 'texture' };
      live.add(t);
      return t;
    },
    createFramebuffer: () => {
      if (o.lost) return null;
      const f = { kind: 'framebuffer' };
      live.add(f);
      return f;
    },
    bindTexture: (_: number, t: unknown) => void (bound.texture = t),
    bindFramebuffer: (_: number, f: unknown) => void (bound.framebuffer = f),
    texStorage2D: (_t: number, _l: number, format: number) => void formats.push(format),
    framebufferTexture2D: () => undefined,
    checkFramebufferStatus: () => o.status ?? COMPLETE,
    getError: () => o.error ?? 0,
    deleteFramebuffer: (f: object) => void live.delete(f),
    deleteTexture: (t: object) => void live.delete(t),
  };
  if (o.webgl2 === false) delete (gl as Partial<typeof gl>).texStorage2D;
  return { gl, live, bound, formats };
}

describe('float render target check', () => {
  it.each([
    ['a WebGL 2 context with complete float targets', {}, true, ''],
    ['a WebGL 1 context', { webgl2: false }, false, 'no WebGL 2'],
    ['no float colour buffer extension (software drivers)', { extension: false }, false, 'EXT_color_buffer_float'],
    ['an incomplete float framebuffer', { status: INCOMPLETE_ATTACHMENT }, false, 'incomplete (0x8cd6)'],
    ['a float texture the driver refuses', { error: 0x500 }, false, 'error 0x500'],
    ['a lost context', { lost: true }, false, 'lost'],
  ] as const)('%s', (_, options, ok, reason) => {
    const { gl, live, bound, formats } = fakeContext(options);
    const result = floatTargetSupport(gl);
    expect(result.ok).toBe(ok);
    if (!result.ok) expect(result.reason).toContain(reason);
    // nothing is left behind and the caller's bindings are back
    expect(live.size).toBe(0);
    expect(bound).toEqual({ texture: 'old texture', framebuffer: 'old framebuffer' });
    if (ok) expect(formats).toEqual([0x8814]);
  });

  it.each([null, undefined, {}, 'webgl'])('refuses %j as a context', (gl) => {
    expect(floatTargetSupport(gl)).toEqual({ ok: false, reason: 'no WebGL 2 context' });
  });
});
