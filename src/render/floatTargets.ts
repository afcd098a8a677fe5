// Whether a WebGL context can render into 32-bit float targets, which the path tracer accumulates its samples in.

/** The context calls the check makes: a subset of WebGL 2, so a test can hand in a fake. */
export type FloatProbeContext = Pick<
  WebGL2RenderingContext,
  | 'getExtension'
  | 'createTexture'
  | 'bindTexture'
  | 'texStorage2D'
  | 'createFramebuffer'
  | 'bindFramebuffer'
  | 'framebufferTexture2D'
  | 'checkFramebufferStatus'
  | 'deleteFramebuffer'
  | 'deleteTexture'
  | 'getParameter'
  | 'getError'
>;

export type FloatTargets = { ok: true } | { ok: false; reason: string };

/** The readout in place of ray tracing's progress when the graphics cannot do it (short: it sits under the view). */
export const NO_FLOAT_TARGETS = 'Realtime preview: no float render targets for ray tracing';

// WebGL 2 enums, so the check reads no constants off a context that may be WebGL 1 or a fake
const GL = {
  TEXTURE_2D: 0x0de1,
  RGBA32F: 0x8814,
  FRAMEBUFFER: 0x8d40,
  COLOR_ATTACHMENT0: 0x8ce0,
  FRAMEBUFFER_COMPLETE: 0x8cd5,
  TEXTURE_BINDING_2D: 0x8069,
  FRAMEBUFFER_BINDING: 0x8ca6,
  NO_ERROR: 0,
} as const;

const isWebGL2 = (gl: unknown): gl is FloatProbeContext =>
  !!gl && typeof (gl as Partial<WebGL2RenderingContext>).texStorage2D === 'function';

/**
 * Checks that float colour targets are there: a WebGL 2 context, the float colour buffer extension, and a
 * small RGBA32F texture that a framebuffer accepts as complete (drivers that announce the extension but
 * cannot render into it fail here). The context's bindings are put back as they were.
 */
export function floatTargetSupport(gl: unknown): FloatTargets {
  if (!isWebGL2(gl)) return { ok: false, reason: 'no WebGL 2 context' };
  if (!gl.getExtension('EXT_color_buffer_float')) return { ok: false, reason: 'no EXT_color_buffer_float' };
  const oldTexture = gl.getParameter(GL.TEXTURE_BINDING_2D) as WebGLTexture | null;
  const oldFramebuffer = gl.getParameter(GL.FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
  const texture = gl.createTexture();
  const framebuffer = gl.createFramebuffer();
  try {
    if (!texture || !framebuffer) return { ok: false, reason: 'the context is lost' };
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.texStorage2D(GL.TEXTURE_2D, 1, GL.RGBA32F, 4, 4);
    gl.bindFramebuffer(GL.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, texture, 0);
    const status = gl.checkFramebufferStatus(GL.FRAMEBUFFER);
    const error = gl.getError();
    if (error !== GL.NO_ERROR) return { ok: false, reason: `a float texture fails with error 0x${error.toString(16)}` };
    if (status !== GL.FRAMEBUFFER_COMPLETE)
      return { ok: false, reason: `a float target is incomplete (0x${status.toString(16)})` };
    return { ok: true };
  } finally {
    gl.bindFramebuffer(GL.FRAMEBUFFER, oldFramebuffer);
    gl.bindTexture(GL.TEXTURE_2D, oldTexture);
    if (framebuffer) gl.deleteFramebuffer(framebuffer);
    if (texture) gl.deleteTexture(texture);
  }
}
