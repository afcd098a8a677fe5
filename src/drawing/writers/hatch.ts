// Section hatching: the cut outline's pieces joined into loops and filled with 45-degree lines by the even-odd rule.
import type { P2 } from './prims';

const JOIN_TOLERANCE = 0.05;

function near(a: P2, b: P2): boolean {
  return Math.hypot(a[0] - b[0], a[1] - b[1]) <= JOIN_TOLERANCE;
}

/** Chains polylines end to end (reversing where needed) until each loop closes or nothing more fits. */
export function joinLoops(pieces: readonly P2[][]): P2[][] {
  const left = pieces.filter((p) => p.length >= 2).map((p) => p.slice());
  const loops: P2[][] = [];
  while (left.length > 0) {
    const loop = left.shift()!;
    for (;;) {
      if (loop.length > 2 && near(loop[0], loop[loop.length - 1])) break;
      const end = loop[loop.length - 1];
      const i = left.findIndex((p) => near(p[0], end) || near(p[p.length - 1], end));
      if (i < 0) break;
      const next = left.splice(i, 1)[0];
      if (!near(next[0], end)) next.reverse();
      loop.push(...next.slice(1));
    }
    loops.push(loop);
  }
  return loops;
}

const COS = Math.SQRT1_2;

// A turn by -45 degrees puts the hatch direction along x; hatch lines are then horizontal.
const turn = ([x, y]: P2): P2 => [(x + y) * COS, (y - x) * COS];
const back = ([x, y]: P2): P2 => [(x - y) * COS, (x + y) * COS];

/** Hatch segments `spacing` apart inside the loops (each taken as closed), even-odd. */
export function hatchLoops(loops: readonly P2[][], spacing = 2.5): [P2, P2][] {
  const edges: [P2, P2][] = [];
  let lo = Infinity,
    hi = -Infinity;
  for (const loop of loops) {
    const r = loop.map(turn);
    for (let i = 0; i < r.length; i++) {
      const a = r[i],
        b = r[(i + 1) % r.length];
      if (a[1] !== b[1]) edges.push([a, b]);
      lo = Math.min(lo, a[1]);
      hi = Math.max(hi, a[1]);
    }
  }
  const out: [P2, P2][] = [];
  if (!(lo <= hi)) return out;
  for (let k = Math.ceil(lo / spacing); k * spacing <= hi; k++) {
    const y = k * spacing;
    const xs: number[] = [];
    // Half-open: a vertex on the line counts for one of its two edges only.
    for (const [a, b] of edges) {
      if (a[1] <= y !== b[1] <= y) xs.push(a[0] + ((y - a[1]) / (b[1] - a[1])) * (b[0] - a[0]));
    }
    xs.sort((p, q) => p - q);
    for (let i = 0; i + 1 < xs.length; i += 2) out.push([back([xs[i], y]), back([xs[i + 1], y])]);
  }
  return out;
}
