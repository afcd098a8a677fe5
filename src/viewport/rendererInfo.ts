// Reads which graphics interface and processor draw the view, for the status readout.
import { rendererText } from './geom/rendererText';

/** The interface and processor of a WebGL context; "WebGL2" when the browser will not say, empty when it hides them. */
export function detectRenderer(gl: WebGLRenderingContext | WebGL2RenderingContext): string {
  try {
    const ext = gl.getExtension('WEBGL_debug_renderer_info');
    const raw = ext ? gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    const mac = /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent || '');
    return rendererText(typeof raw === 'string' ? raw : null, mac);
  } catch {
    return 'WebGL2';
  }
}
