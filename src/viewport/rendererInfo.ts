// Reads which graphics interface and processor draw the view, for the status readout.
import { rendererText } from './geom/rendererText';

/** The interface and processor of a WebGL context; "WebGL2" when the browser will not say. */
export function detectRenderer(gl: WebGLRenderingContext | WebGL2RenderingContext): string {
  try {
    const ext = gl.getExtension('WEBGL_debug_renderer_info');
    const raw = ext ? gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    return rendererText(typeof raw === 'string' ? raw : null);
  } catch {
    return 'WebGL2';
  }
}
