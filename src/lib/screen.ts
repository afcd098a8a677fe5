// Points against shapes on the screen, in pixels: inside a polygon, and the distance to a segment.

/** Even-odd test of a point against a polygon. */
export function inPolygon(x: number, y: number, poly: { x: number; y: number }[]): boolean {
  let inside = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const a = poly[i];
    const b = poly[j];
    if (a.y > y !== b.y > y && x < ((b.x - a.x) * (y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

/** Distance from a screen point to a screen segment and the segment parameter (0 for a degenerate one). */
export function screenSegment(
  px: number,
  py: number,
  ax: number,
  ay: number,
  bx: number,
  by: number,
): { dist: number; t: number } {
  const ux = bx - ax;
  const uy = by - ay;
  const l2 = ux * ux + uy * uy;
  const t = l2 < 1e-9 ? 0 : Math.min(1, Math.max(0, ((px - ax) * ux + (py - ay) * uy) / l2));
  return { dist: Math.hypot(px - (ax + ux * t), py - (ay + uy * t)), t };
}
