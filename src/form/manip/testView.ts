// A plain orthographic view for the manipulator's tests: screen projection and pick rays without WebGL.
import { add, cross, dot, normalize, scale, sub, type Vec3 } from '../../lib/vec3';
import type { ManipView } from './geom';

export /** An orthographic view looking along −back, `wpp` model units a pixel, the origin at (400, 300). */
function orthoView(back: Vec3, wpp = 1, up: Vec3 = [0, 1, 0]): ManipView {
  const b = normalize(back);
  const right = normalize(cross(up, b));
  const u = cross(b, right);
  const ray = (x: number, y: number) => ({
    o: add(add(scale(right, (x - 400) * wpp), scale(u, (300 - y) * wpp)), scale(b, 1000)),
    d: scale(b, -1),
  });
  return {
    toScreen: (p) => ({ x: 400 + dot(p, right) / wpp, y: 300 - dot(p, u) / wpp }),
    rayParam(x, y, origin, direction) {
      const { o, d: r } = ray(x, y);
      const d = normalize(direction);
      const k = dot(d, r);
      const den = 1 - k * k;
      if (den < 1e-6) return 0;
      const w = sub(origin, o);
      return (k * dot(w, r) - dot(w, d)) / den;
    },
    rayPlane(x, y, origin, normal) {
      const { o, d } = ray(x, y);
      const n = normalize(normal);
      const den = dot(n, d);
      if (Math.abs(den) < 1e-4) return null;
      return add(o, scale(d, dot(sub(origin, o), n) / den));
    },
    worldPerPixel: () => wpp,
    eye: () => scale(b, 1000),
  };
}
