// The transforms a manipulator drag makes (move, turn, scale about the manipulator's centre and axes), how
// a point follows one, and the drag tip's text.
import { add, cross, dot, len, scale, sub } from '../../lib/vec3';
import type { Vec3 } from '../../lib/vec3';
import { fmtLen, fmtLenU, type LenUnit } from '../../model/units';

export type Handle = 'tx' | 'ty' | 'tz' | 'pxy' | 'pyz' | 'pxz' | 'rx' | 'ry' | 'rz' | 'sx' | 'sy' | 'sz' | 's';

/** A move by d; a turn by an angle in radians about a unit axis through the centre; a scale along the axes. */
export type Xf = { kind: 't'; d: Vec3 } | { kind: 'r'; axis: Vec3; angle: number } | { kind: 's'; f: Vec3 };

/** Where a point goes under a drag's transform about the manipulator's centre and axes. */
export function applyXf(xf: Xf, p: Vec3, centre: Vec3, axes: readonly Vec3[]): Vec3 {
  switch (xf.kind) {
    case 't':
      return add(p, xf.d);
    case 'r': {
      // Rodrigues: v cos + (k × v) sin + k (k · v)(1 − cos)
      const k = xf.axis;
      const v = sub(p, centre);
      const c = Math.cos(xf.angle);
      const s = Math.sin(xf.angle);
      return add(centre, add(add(scale(v, c), scale(cross(k, v), s)), scale(k, dot(k, v) * (1 - c))));
    }
    case 's': {
      const v = sub(p, centre);
      let out = centre;
      axes.forEach((a, i) => (out = add(out, scale(a, dot(v, a) * xf.f[i]))));
      return out;
    }
    default:
      return xf satisfies never;
  }
}

/** Rounded to `places` decimals, without trailing zeros and never "-0". */
const short = (v: number, places: number): string => {
  const r = Math.round(v * 10 ** places) / 10 ** places;
  return String(r === 0 ? 0 : r);
};

/** The drag tip: "Δ x, y, z  (length unit)", an angle in degrees, or "× " and the factors that differ. */
export function describeXf(xf: Xf, unit?: LenUnit): string {
  switch (xf.kind) {
    case 't':
      return `Δ ${xf.d.map((c) => fmtLen(c, unit)).join(', ')}  (${fmtLenU(len(xf.d), unit)})`;
    case 'r':
      return `${short((xf.angle * 180) / Math.PI, 1)}°`;
    case 's': {
      const f = xf.f.map((x) => short(x, 3));
      return `× ${[f[0], ...f.slice(1).filter((x) => x !== f[0])].join(' / ')}`;
    }
    default:
      return xf satisfies never;
  }
}
