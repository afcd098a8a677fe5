// Solved curves of a sketch and its closed regions: cutting at crossings, then a face walk over half-edges.
import { arcMid, arcPoints, ellipsePoints, pointInPoly, signedArea, splinePoints } from './sampling';
import { isClosedSpline, splinePoles, splineSample } from './spline';
import { textContours } from './text';
import type { GeomOut, RegionOut, SegOut, SketchData, V2 } from './types';

export { arcMid, arcPoints, ellipsePoints, pointInPoly, signedArea, splinePoints } from './sampling';

const TWO_PI = 2 * Math.PI;
const TOL = 1e-7;
const TOUCH = 1e-5;
const EPS = 1e-6;
const MERGE = 1e-4;

/** One solved curve per entity, in entity order. */
export function sketchGeom(sketch: SketchData): GeomOut[] {
  const pts = new Map(sketch.points.map((p) => [p.id, [p.x, p.y] as V2]));
  const P = (id: string): V2 => {
    const p = pts.get(id);
    return p ? [p[0], p[1]] : [0, 0];
  };
  return sketch.entities.map((e): GeomOut => {
    const construction = !!e.construction;
    switch (e.kind) {
      case 'line':
        return { id: e.id, k: 'line', a: P(e.p1), b: P(e.p2), construction, axis: !!e.centerline };
      case 'circle':
        return { id: e.id, k: 'circle', c: P(e.c), r: e.r, construction };
      case 'arc': {
        const c = P(e.c);
        const a = P(e.p1);
        return { id: e.id, k: 'arc', c, a, b: P(e.p2), r: Math.hypot(a[0] - c[0], a[1] - c[1]), construction };
      }
      case 'point':
        return { id: e.id, k: 'point', a: P(e.p), center: !!e.center, construction };
      case 'ellipse':
        return { id: e.id, k: 'ellipse', c: P(e.c), r: e.r1, r2: e.r2, rot: e.rot, construction };
      case 'spline': {
        const fit = e.pts.map(P);
        const g: GeomOut = { id: e.id, k: 'spline', pts: fit, construction };
        if (e.tangents?.some((t) => t)) g.poles = splinePoles(fit, e.tangents);
        return g;
      }
      case 'text':
        return { id: e.id, k: 'text', a: P(e.p), r: e.size, text: e.text, construction };
    }
  });
}

const angleOf = (c: V2, p: V2, start: number): number => {
  let t = (Math.atan2(p[1] - c[1], p[0] - c[0]) - start) % TWO_PI;
  if (t < 0) t += TWO_PI;
  return t >= TWO_PI ? 0 : t;
};

type Cand =
  | { kind: 'line'; g: GeomOut; a: V2; b: V2; cuts: number[] }
  | { kind: 'round'; g: GeomOut; c: V2; r: number; start: number; sweep: number; circle: boolean; cuts: number[] };

function onRound(k: Extract<Cand, { kind: 'round' }>, p: V2): number | null {
  const t = angleOf(k.c, p, k.start);
  return k.circle || t <= k.sweep + 1e-9 ? t : null;
}

function crossLines(A: Extract<Cand, { kind: 'line' }>, B: Extract<Cand, { kind: 'line' }>, overlaps: boolean): void {
  const r: V2 = [A.b[0] - A.a[0], A.b[1] - A.a[1]];
  const s: V2 = [B.b[0] - B.a[0], B.b[1] - B.a[1]];
  const cr = r[0] * s[1] - r[1] * s[0];
  if (Math.abs(cr) < 1e-12) {
    if (overlaps) {
      overlapCuts(A, B);
      overlapCuts(B, A);
    }
    return;
  }
  const q: V2 = [B.a[0] - A.a[0], B.a[1] - A.a[1]];
  const t = (q[0] * s[1] - q[1] * s[0]) / cr;
  const u = (q[0] * r[1] - q[1] * r[0]) / cr;
  if (t >= -TOL && t <= 1 + TOL && u >= -TOL && u <= 1 + TOL) {
    A.cuts.push(t);
    B.cuts.push(u);
  }
}

/**
 * Where B lies along A (collinear within TOUCH), B's ends cut A: lines drawn against each other then share
 * their common piece, which the region walk keeps once, so each side stays a region of its own.
 */
function overlapCuts(A: Extract<Cand, { kind: 'line' }>, B: Extract<Cand, { kind: 'line' }>): void {
  const r: V2 = [A.b[0] - A.a[0], A.b[1] - A.a[1]];
  const l2 = r[0] * r[0] + r[1] * r[1];
  if (l2 < 1e-18) return;
  const l = Math.sqrt(l2);
  for (const q of [B.a, B.b]) {
    const w: V2 = [q[0] - A.a[0], q[1] - A.a[1]];
    if (Math.abs(r[0] * w[1] - r[1] * w[0]) / l > TOUCH) return;
  }
  for (const q of [B.a, B.b]) {
    const t = ((q[0] - A.a[0]) * r[0] + (q[1] - A.a[1]) * r[1]) / l2;
    if (t > 0 && t < 1) A.cuts.push(t);
  }
}

function crossLineRound(L: Extract<Cand, { kind: 'line' }>, R: Extract<Cand, { kind: 'round' }>): void {
  const d: V2 = [L.b[0] - L.a[0], L.b[1] - L.a[1]];
  const A = d[0] * d[0] + d[1] * d[1];
  if (A < 1e-18) return;
  const f: V2 = [L.a[0] - R.c[0], L.a[1] - R.c[1]];
  const t0 = -(f[0] * d[0] + f[1] * d[1]) / A;
  const gap = Math.hypot(f[0] + d[0] * t0, f[1] + d[1] * t0) - R.r;
  if (gap > TOUCH) return;
  let ts = [t0];
  if (gap <= -TOUCH) {
    const B = 2 * (f[0] * d[0] + f[1] * d[1]);
    const C = f[0] * f[0] + f[1] * f[1] - R.r * R.r;
    const half = Math.sqrt(Math.max(0, B * B - 4 * A * C)) / (2 * A);
    if (half * Math.sqrt(A) >= TOUCH) ts = [t0 - half, t0 + half];
  }
  for (const t of ts) {
    if (t < -TOL || t > 1 + TOL) continue;
    const ang = onRound(R, [L.a[0] + d[0] * t, L.a[1] + d[1] * t]);
    if (ang === null) continue;
    L.cuts.push(t);
    R.cuts.push(ang);
  }
}

function crossRounds(A: Extract<Cand, { kind: 'round' }>, B: Extract<Cand, { kind: 'round' }>): void {
  const dx = B.c[0] - A.c[0];
  const dy = B.c[1] - A.c[1];
  const D = Math.hypot(dx, dy);
  if (D < 1e-12 || D > A.r + B.r + TOUCH || D < Math.abs(A.r - B.r) - TOUCH) return;
  const a = (A.r * A.r - B.r * B.r + D * D) / (2 * D);
  const h = Math.sqrt(Math.max(0, A.r * A.r - a * a));
  const base: V2 = [A.c[0] + (a * dx) / D, A.c[1] + (a * dy) / D];
  const pts: V2[] =
    h < TOUCH
      ? [base]
      : [
          [base[0] - (h * dy) / D, base[1] + (h * dx) / D],
          [base[0] + (h * dy) / D, base[1] - (h * dx) / D],
        ];
  for (const p of pts) {
    const ta = onRound(A, p);
    const tb = onRound(B, p);
    if (ta === null || tb === null) continue;
    A.cuts.push(ta);
    B.cuts.push(tb);
  }
}

function linePieces(L: Extract<Cand, { kind: 'line' }>): GeomOut[] {
  const len = Math.hypot(L.b[0] - L.a[0], L.b[1] - L.a[1]);
  const cuts = L.cuts.filter((t) => t * len >= TOUCH && (1 - t) * len >= TOUCH).sort((a, b) => a - b);
  const kept: number[] = [];
  for (const t of cuts) if (!kept.length || (t - kept[kept.length - 1]) * len >= TOUCH) kept.push(t);
  if (!kept.length) return [L.g];
  const at = (t: number): V2 => [L.a[0] + (L.b[0] - L.a[0]) * t, L.a[1] + (L.b[1] - L.a[1]) * t];
  const ts = [0, ...kept, 1];
  const out: GeomOut[] = [];
  for (let i = 0; i + 1 < ts.length; i++) {
    if (ts[i + 1] - ts[i] < 1e-9) continue;
    const a = i === 0 ? L.a : at(ts[i]);
    const b = i + 2 === ts.length ? L.b : at(ts[i + 1]);
    out.push({ ...L.g, a, b });
  }
  return out;
}

function roundPieces(R: Extract<Cand, { kind: 'round' }>): GeomOut[] {
  const da = TOUCH / Math.max(R.r, 1e-9);
  const cuts = (R.circle ? R.cuts : R.cuts.filter((t) => t > da && t < R.sweep - da)).sort((a, b) => a - b);
  const kept: number[] = [];
  for (const t of cuts) if (!kept.length || t - kept[kept.length - 1] > da) kept.push(t);
  if (R.circle && kept.length > 1 && kept[0] + TWO_PI - kept[kept.length - 1] <= da) kept.pop();
  if (!kept.length || (R.circle && kept.length < 2)) return [R.g];
  const at = (t: number): V2 => [R.c[0] + R.r * Math.cos(R.start + t), R.c[1] + R.r * Math.sin(R.start + t)];
  const base = { id: R.g.id, k: 'arc' as const, c: R.c, construction: R.g.construction };
  const out: GeomOut[] = [];
  if (R.circle) {
    kept.forEach((t, i) => out.push({ ...base, a: at(t), b: at(kept[(i + 1) % kept.length]) }));
  } else {
    const ends = [R.g.a!, ...kept.map(at), R.g.b!];
    for (let i = 0; i + 1 < ends.length; i++) out.push({ ...base, a: ends[i], b: ends[i + 1] });
  }
  return out;
}

/** The curves cut where they cross or touch each other. */
export function splitAtCrossings(geom: readonly GeomOut[]): GeomOut[] {
  return splitCurves(geom, false);
}

/** As `splitAtCrossings`; with `overlaps`, lines lying along each other are also cut at each other's ends. */
function splitCurves(geom: readonly GeomOut[], overlaps: boolean): GeomOut[] {
  const pass: GeomOut[] = [];
  const cands: Cand[] = [];
  for (const g of geom) {
    if (g.k === 'line' && g.a && g.b) cands.push({ kind: 'line', g, a: g.a, b: g.b, cuts: [] });
    else if ((g.k === 'arc' || g.k === 'circle') && g.c) {
      const circle = g.k === 'circle';
      const r = circle ? (g.r ?? 0) : (g.r ?? Math.hypot(g.a![0] - g.c[0], g.a![1] - g.c[1]));
      const start = circle ? 0 : Math.atan2(g.a![1] - g.c[1], g.a![0] - g.c[0]);
      let sweep = TWO_PI;
      if (!circle) {
        const e = angleOf(g.c, g.b!, start);
        sweep = e === 0 ? TWO_PI : e;
      }
      cands.push({ kind: 'round', g, c: g.c, r, start, sweep, circle, cuts: [] });
    } else pass.push(g);
  }
  for (let i = 0; i < cands.length; i++)
    for (let j = i + 1; j < cands.length; j++) {
      const A = cands[i];
      const B = cands[j];
      if (A.kind === 'line' && B.kind === 'line') crossLines(A, B, overlaps);
      else if (A.kind === 'line' && B.kind === 'round') crossLineRound(A, B);
      else if (A.kind === 'round' && B.kind === 'line') crossLineRound(B, A);
      else if (A.kind === 'round' && B.kind === 'round') crossRounds(A, B);
    }
  const out = [...pass];
  for (const c of cands) out.push(...(c.kind === 'line' ? linePieces(c) : roundPieces(c)));
  return out;
}

interface Loop {
  segs: SegOut[];
  poly: V2[];
  area: number;
  closedCurve: boolean;
}

interface HalfEdge {
  from: number;
  to: number;
  seg: SegOut;
  samples: V2[];
  angle: number;
  twin: number;
}

const ccw = (poly: V2[]): V2[] => (signedArea(poly) < 0 ? poly.slice().reverse() : poly);
const dropRepeatedEnd = (poly: V2[]): V2[] => {
  const a = poly[0];
  const b = poly[poly.length - 1];
  return poly.length > 1 && Math.abs(a[0] - b[0]) < EPS && Math.abs(a[1] - b[1]) < EPS ? poly.slice(0, -1) : poly;
};

function closedLoops(g: GeomOut): Loop[] {
  const loop = (segs: SegOut[], poly: V2[]): Loop => {
    const p = ccw(poly);
    return { segs, poly: p, area: signedArea(p), closedCurve: true };
  };
  if (g.k === 'circle' && g.c && g.r !== undefined) {
    const poly = ellipsePoints(g.c, Math.abs(g.r), Math.abs(g.r), 0, 64);
    return [loop([{ k: 'circle', c: g.c, r: g.r }], poly)];
  }
  if (g.k === 'ellipse' && g.c) {
    const s: SegOut = { k: 'ellipse', c: g.c, r: g.r ?? 0, r2: g.r2 ?? 0, rot: g.rot ?? 0 };
    return [loop([s], ellipsePoints(g.c, s.r, s.r2, s.rot, 72))];
  }
  if (g.k === 'text' && g.a && g.text) {
    return textContours(g.text, g.r ?? 0, g.a).map((poly) => {
      const p = ccw(poly);
      return loop(
        p.map((a, i): SegOut => ({ k: 'line', a, b: p[(i + 1) % p.length] })),
        p,
      );
    });
  }
  if (g.k === 'spline' && g.pts && isClosedSpline(g.pts)) {
    const s: SegOut = g.poles ? { k: 'spline', pts: g.pts, poles: g.poles } : { k: 'spline', pts: g.pts };
    const samples = g.poles ? splineSample(g.poles) : splinePoints(g.pts);
    return [loop([s], dropRepeatedEnd(samples))];
  }
  return [];
}

/** The closed regions of the sketch's non-construction curves. */
export function computeRegions(sketch: SketchData): RegionOut[] {
  const cut = splitCurves(
    sketchGeom(sketch).filter((g) => !g.construction),
    true,
  );
  const verts: V2[] = [];
  const vertexOf = (p: V2): number => {
    const i = verts.findIndex((v) => Math.abs(v[0] - p[0]) < MERGE && Math.abs(v[1] - p[1]) < MERGE);
    if (i >= 0) return i;
    verts.push(p);
    return verts.length - 1;
  };
  const loops: Loop[] = [];
  const half: HalfEdge[] = [];
  const pair = (a: V2, b: V2, fwd: SegOut, back: SegOut, samples: V2[], angA: number, angB: number) => {
    const from = vertexOf(a);
    const to = vertexOf(b);
    if (from === to) return;
    const i = half.length;
    const rev = samples.slice().reverse();
    half.push({ from, to, seg: fwd, samples: samples.slice(0, -1), angle: angA, twin: i + 1 });
    half.push({ from: to, to: from, seg: back, samples: rev.slice(0, -1), angle: angB, twin: i });
  };
  // A line piece drawn twice (two sketch lines over one another) is one edge of the planar graph: a second
  // copy would give the walk two edges at the same angle and merge the faces on either side.
  const lineEdges = new Set<string>();
  for (const g of cut) {
    const closed = closedLoops(g);
    if (closed.length) {
      loops.push(...closed);
      continue;
    }
    if (g.k === 'line' && g.a && g.b) {
      const { a, b } = g;
      const [i, j] = [vertexOf(a), vertexOf(b)].sort((x, y) => x - y);
      if (lineEdges.has(`${i},${j}`)) continue;
      lineEdges.add(`${i},${j}`);
      pair(
        a,
        b,
        { k: 'line', a, b },
        { k: 'line', a: b, b: a },
        [a, b],
        Math.atan2(b[1] - a[1], b[0] - a[0]),
        Math.atan2(a[1] - b[1], a[0] - b[0]),
      );
    } else if (g.k === 'arc' && g.c && g.a && g.b) {
      const { a, b, c } = g;
      const m = arcMid(c, a, b);
      const r = Math.hypot(a[0] - c[0], a[1] - c[1]);
      const ta = Math.atan2(a[1] - c[1], a[0] - c[0]);
      let tb = Math.atan2(b[1] - c[1], b[0] - c[0]);
      while (tb <= ta + 1e-12) tb += TWO_PI;
      const dl = Math.min((tb - ta) / 4, 1e-3);
      const hair = (t: number): V2 => [c[0] + r * Math.cos(t), c[1] + r * Math.sin(t)];
      const ha = hair(ta + dl);
      const hb = hair(tb - dl);
      pair(
        a,
        b,
        { k: 'arc', a, b, m },
        { k: 'arc', a: b, b: a, m },
        arcPoints(c, a, b, 24),
        Math.atan2(ha[1] - a[1], ha[0] - a[0]),
        Math.atan2(hb[1] - b[1], hb[0] - b[0]),
      );
    } else if (g.k === 'spline' && g.pts && g.pts.length >= 2) {
      const pts = g.pts;
      const s = g.poles ? splineSample(g.poles) : splinePoints(pts);
      const n = s.length;
      const fwd: SegOut = g.poles ? { k: 'spline', pts, poles: g.poles } : { k: 'spline', pts };
      const rp = pts.slice().reverse();
      const back: SegOut = g.poles
        ? { k: 'spline', pts: rp, poles: g.poles.slice().reverse() }
        : { k: 'spline', pts: rp };
      pair(
        pts[0],
        pts[pts.length - 1],
        fwd,
        back,
        s,
        Math.atan2(s[1][1] - s[0][1], s[1][0] - s[0][0]),
        Math.atan2(s[n - 2][1] - s[n - 1][1], s[n - 2][0] - s[n - 1][0]),
      );
    }
  }
  loops.push(...walkFaces(half, verts));
  return buildRegions(loops);
}

function snap(seg: SegOut, a: V2, b: V2): SegOut {
  switch (seg.k) {
    case 'line':
      return { k: 'line', a, b };
    case 'arc':
      return { k: 'arc', a, b, m: seg.m };
    case 'spline': {
      const pts = seg.pts.slice();
      pts[0] = a;
      pts[pts.length - 1] = b;
      if (!seg.poles) return { k: 'spline', pts };
      const poles = seg.poles.slice();
      poles[0] = a;
      poles[poles.length - 1] = b;
      return { k: 'spline', pts, poles };
    }
    case 'circle':
    case 'ellipse':
      return seg;
  }
}

function walkFaces(half: HalfEdge[], verts: V2[]): Loop[] {
  const out = verts.map(() => [] as number[]);
  half.forEach((h, i) => out[h.from].push(i));
  for (const o of out) o.sort((a, b) => half[a].angle - half[b].angle);
  const used = new Uint8Array(half.length);
  const loops: Loop[] = [];
  for (let start = 0; start < half.length; start++) {
    if (used[start]) continue;
    const walk: number[] = [];
    let cur = start;
    let steps = 0;
    let closed = false;
    for (;;) {
      if (used[cur]) {
        closed = cur === start;
        break;
      }
      if (steps++ > half.length + 2) break;
      used[cur] = 1;
      walk.push(cur);
      const ways = out[half[cur].to];
      const twin = half[cur].twin;
      if (ways.length === 1) cur = twin;
      else {
        const k = ways.indexOf(twin);
        cur = ways[(k - 1 + ways.length) % ways.length];
      }
    }
    if (!closed) continue;
    const inWalk = new Set(walk);
    const kept = walk.filter((h) => !inWalk.has(half[h].twin));
    if (!kept.length) continue;
    const poly = kept.flatMap((h) => half[h].samples);
    loops.push({
      segs: kept.map((h) => snap(half[h].seg, verts[half[h].from], verts[half[h].to])),
      poly,
      area: signedArea(poly),
      closedCurve: false,
    });
  }
  return loops;
}

interface Work {
  region: RegionOut;
  outerArea: number;
}

const bbox = (poly: readonly V2[]): number[] => {
  const b = [Infinity, Infinity, -Infinity, -Infinity];
  for (const [x, y] of poly) {
    b[0] = Math.min(b[0], x);
    b[1] = Math.min(b[1], y);
    b[2] = Math.max(b[2], x);
    b[3] = Math.max(b[3], y);
  }
  return b;
};

function buildRegions(loops: Loop[]): RegionOut[] {
  const faces: Work[] = [];
  const outers: Loop[] = [];
  for (const l of loops) {
    if (l.closedCurve) {
      // A circle of radius 0 or a flat ellipse encloses nothing: no face for the core to build.
      if (l.area <= EPS) continue;
      faces.push({ region: { loops: [l.segs], area: l.area, poly: l.poly, holes: [] }, outerArea: l.area });
      outers.push(l);
    } else if (l.area > EPS)
      faces.push({ region: { loops: [l.segs], area: l.area, poly: l.poly, holes: [] }, outerArea: l.area });
    else if (l.area < -EPS) outers.push(l);
  }
  for (const o of outers) {
    const s = o.poly[0];
    const size = Math.abs(o.area);
    let best: Work | null = null;
    for (const f of faces) {
      const r = f.region;
      if (r.poly === o.poly || r.area <= size + EPS || !pointInPoly(s, r.poly)) continue;
      if (r.poly.some((p) => Math.abs(p[0] - s[0]) < EPS && Math.abs(p[1] - s[1]) < EPS)) continue;
      // The innermost face around the boundary is the one with the smallest outline; its current area would
      // favour an outer ring already reduced by an earlier hole and hang a nested boundary on the wrong face.
      if (!best || Math.abs(f.outerArea) < Math.abs(best.outerArea)) best = f;
    }
    if (!best) continue;
    best.region.loops.push(o.segs);
    best.region.holes.push(o.poly);
    best.region.area -= size;
  }
  for (const f of faces) {
    const area = Math.abs(f.outerArea);
    const box = bbox(f.region.poly);
    const island = faces.some(
      (g) =>
        g !== f &&
        g.region.holes.some(
          (h) =>
            h === f.region.poly ||
            (Math.abs(Math.abs(signedArea(h)) - area) <= 1e-6 * Math.max(1, area) &&
              bbox(h).every((v, i) => Math.abs(v - box[i]) <= 1e-6)),
        ),
    );
    if (island) f.region.island = true;
  }
  return faces.map((f) => f.region);
}

/** Index of the smallest region under a point (not in one of its holes), −1 when none. */
export function regionAt(regions: readonly RegionOut[], p: V2): number {
  let best = -1;
  regions.forEach((r, i) => {
    if (!r.poly || !pointInPoly(p, r.poly) || r.holes.some((h) => pointInPoly(p, h))) return;
    if (best < 0 || Math.abs(r.area) < Math.abs(regions[best].area)) best = i;
  });
  return best;
}

const inside = (r: RegionOut, p: V2): boolean => pointInPoly(p, r.poly) && !r.holes.some((h) => pointInPoly(p, h));

function interiorPoint(r: RegionOut): V2 | null {
  if (!r.poly?.length) return null;
  const n = r.poly.length;
  const mean: V2 = [r.poly.reduce((s, p) => s + p[0], 0) / n, r.poly.reduce((s, p) => s + p[1], 0) / n];
  if (inside(r, mean)) return mean;
  const [x0, y0, x1, y1] = bbox(r.poly);
  let best: V2 | null = null;
  let bd = Infinity;
  for (let i = 1; i < 40; i++)
    for (let j = 1; j < 40; j++) {
      const p: V2 = [x0 + ((x1 - x0) * i) / 40, y0 + ((y1 - y0) * j) / 40];
      if (!inside(r, p)) continue;
      const d = Math.hypot(p[0] - mean[0], p[1] - mean[1]);
      if (d < bd) [best, bd] = [p, d];
    }
  return best;
}

/** For each old region, the new regions that cover its area. */
export function remapRegions(oldRegions: readonly RegionOut[], newRegions: readonly RegionOut[]): number[][] {
  const probes = newRegions.map(interiorPoint);
  return oldRegions.map((o) => {
    if (!o.poly?.length) return [];
    const out: number[] = [];
    newRegions.forEach((n, i) => {
      const p = probes[i];
      if (!p || !inside(o, p)) return;
      if (n.island && !o.island && Math.abs(n.area - o.area) > 1e-6 * Math.max(1, Math.abs(o.area))) return;
      out.push(i);
    });
    return out;
  });
}
