// The glyphs that mark a snap in the sketch (a square on a point, a triangle on a midpoint, …), as line segments.
import type { V2 } from '../../sketch/types';
import type { SnapKind } from './framework';

export /** Segments of a snap glyph around p (half-size w in sketch units). */
function glyphSegs(kind: SnapKind, p: V2, w: number): number[] {
  const out: number[] = [];
  const poly = (pts: V2[], closed = true) => {
    const n = closed ? pts.length : pts.length - 1;
    for (let i = 0; i < n; i++) {
      const a = pts[i];
      const b = pts[(i + 1) % pts.length];
      out.push(p[0] + a[0], p[1] + a[1], p[0] + b[0], p[1] + b[1]);
    }
  };
  const ring = (r: number, dy = 0): V2[] =>
    Array.from({ length: 12 }, (_, i) => [r * Math.cos((i * Math.PI) / 6), dy + r * Math.sin((i * Math.PI) / 6)]);
  switch (kind) {
    case 'point':
      poly([
        [-w, -w],
        [w, -w],
        [w, w],
        [-w, w],
      ]);
      break;
    case 'mid':
      poly([
        [-w, -w],
        [w, -w],
        [0, w],
      ]);
      break;
    case 'int':
      out.push(p[0] - w, p[1] - w, p[0] + w, p[1] + w, p[0] - w, p[1] + w, p[0] + w, p[1] - w);
      break;
    case 'quad':
      poly([
        [0, -w],
        [w, 0],
        [0, w],
        [-w, 0],
      ]);
      break;
    case 'center':
      poly(ring(0.8 * w));
      break;
    case 'on':
      poly([
        [-w, -w],
        [w, w],
        [w, -w],
        [-w, w],
      ]);
      break;
    case 'tan':
      poly(ring(0.7 * w, -0.25 * w));
      out.push(p[0] - 1.2 * w, p[1] + 0.45 * w, p[0] + 1.2 * w, p[1] + 0.45 * w);
      break;
    case 'grid': {
      const g = 0.6 * w;
      out.push(p[0] - g, p[1], p[0] + g, p[1], p[0], p[1] - g, p[0], p[1] + g);
      break;
    }
    default:
      break;
  }
  return out;
}
