// The tool-tip picture page: one `Scene` the size of a tool-tip picture, driven by scripts/tips.mjs through
// `window.tips`. It draws a rebuilt part, the sketches a tool starts from, the picks it takes and the work
// features and 3D sketches of the part.
import { parseRebuild } from '../../src/kernel/bundle';
import type { Feature as ModelFeature, SketchFeature, V3, WorkPlaneFeature } from '../../src/model/types';
import { refItems } from '../../src/viewport/rules/refItems';
import { axisSegment, refScale } from '../../src/viewport/geom/refShapes';
import type { Box3 } from '../../src/viewport/geom/camera';
import { Scene, type HighlightItem } from '../../src/viewport/Scene';
import { tipTools, type TipTool } from './tools';
import { sketchTips } from './sketchTools';
import { sketchEditTips } from './sketchEditTips';
import { TIP_IMAGES } from '../../src/components/tipImages';

const host = document.getElementById('host')!;
const scene = new Scene(host);
// a picture of the part alone: no view cube, no triad
scene.showCube = false;
scene.showTriad = false;
const drawing = new Set<string>();
const tools = new Map<string, TipTool>([
  ...tipTools().map((t) => [t.key, t] as const),
  ...[...sketchTips(), ...sketchEditTips()].map((t) => {
    drawing.add(t.key);
    return [t.key, t] as const;
  }),
]);

const load = async (url: string) => parseRebuild(await (await fetch(url)).arrayBuffer());

function shownSketches(tool: TipTool, before = true): { f: SketchFeature; sel: number[] }[] {
  // a drawing tool shows the sketches it starts from, then the ones it made
  if (drawing.has(tool.key))
    return (before ? tool.before : tool.added)
      .filter((f) => f.type === 'sketch')
      .map((f) => ({ f: f as unknown as SketchFeature, sel: [] }));
  if (!before) return [];
  return (tool.sketches ?? []).map((s) => ({
    f: tool.before.find((f) => f.id === s.id) as unknown as SketchFeature,
    sel: s.sel ?? [],
  }));
}

/** The points of a sketch's curves in the model, to frame a sketch that has no body yet. */
function sketchPoints(f: SketchFeature): V3[] {
  const { origin: o, xDir: x, normal: n } = f.plane;
  const y: V3 = [n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2], n[0] * x[1] - n[1] * x[0]];
  const at = (u: number, v: number): V3 => [0, 1, 2].map((k) => o[k] + x[k] * u + y[k] * v) as V3;
  const out: V3[] = [];
  for (const g of f.geom) {
    for (const p of [g.a, g.b]) if (p) out.push(at(p[0], p[1]));
    if (g.c && g.r) out.push(at(g.c[0] - g.r, g.c[1] - g.r), at(g.c[0] + g.r, g.c[1] + g.r));
  }
  return out;
}

/** The features of a picture: the part before the tool, or with what the tool adds. */
function featuresOf(tool: TipTool, before: boolean): ModelFeature[] {
  return (before ? tool.before : [...tool.before, ...tool.added]) as unknown as ModelFeature[];
}

const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const along = (o: V3, d: V3, t: number): V3 => [o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t];

/**
 * The points of the work features and 3D sketches, which have no body to frame them. A work plane is drawn
 * about as large as the part, so the part's points moved onto it frame it; a work axis is framed as drawn.
 */
function referencePoints(features: ModelFeature[], part: V3[]): V3[] {
  return features.flatMap((f): V3[] => {
    if (f.type === 'workPoint') return [f.point];
    if (f.type === 'sketch3d') return f.points;
    if (f.type === 'ucs') return [f.origin];
    if (f.type === 'workPlane') {
      const { origin: o, normal: n } = f.plane;
      return part.map((p) => along(p, n, (dot(o, n) - dot(p, n)) / dot(n, n)));
    }
    if (f.type === 'workAxis') {
      const { size, mid } = refScale(Scene.boxOf(part));
      const { a, b } = axisSegment(f.origin, f.dir, size, mid);
      return [a, b];
    }
    return [];
  });
}

/** The box a picture frames: the bodies of the bundle, the sketches shown before the tool, the references. */
async function bounds(key: string, url: string, before: boolean): Promise<Box3> {
  const result = await load(url);
  const tool = tools.get(key)!;
  const pts: V3[] = [];
  for (const m of result.meshes)
    for (let i = 0; i + 2 < m.positions.length; i += 3)
      pts.push([m.positions[i], m.positions[i + 1], m.positions[i + 2]]);
  const part = [...pts];
  for (const s of shownSketches(tool, before)) pts.push(...sketchPoints(s.f));
  pts.push(...referencePoints(featuresOf(tool, before), part));
  return Scene.boxOf(pts);
}

/** Draws one picture: the bundle's bodies, and before the tool its sketches and picks; framed on `frame`. */
async function show(key: string, url: string, before: boolean, frame: Box3): Promise<{ picked: number }> {
  const tool = tools.get(key)!;
  const result = await load(url);
  scene.highlight([], null);
  scene.setBodies(result.meshes);
  const sketches = shownSketches(tool, before);
  scene.setSketches(
    sketches.map((s) => ({ f: s.f, showRegions: s.sel.length > 0, selRegions: s.sel, picking: s.sel.length > 0 })),
  );
  const features = featuresOf(tool, before);
  scene.setWorkPlanes(features.filter((f): f is WorkPlaneFeature => f.type === 'workPlane'));
  scene.setRefGeometry(refItems(features, null, null, result.meshes));
  scene.setViewSettings({ style: 'shadedEdges', perspective: false, grid: false });
  scene.setView(tool.dir ? 'custom' : 'iso', null, false, tool.dir ?? null);
  scene.fitBox(frame);
  await scene.nextFrame();
  const items: HighlightItem[] = [];
  if (before) {
    const r = host.getBoundingClientRect();
    for (const p of tool.picks ?? []) {
      const s = scene.toScreen(p);
      const hit = scene.pick(r.left + s.x, r.top + s.y, { faces: true, edges: true });
      if (hit && (hit.kind === 'face' || hit.kind === 'edge') && hit.body != null && hit.index != null)
        items.push({ kind: hit.kind, body: hit.body, index: hit.index });
    }
  }
  scene.highlight(items, null);
  await scene.nextFrame();
  return { picked: items.length };
}

/** The tools with their documents: the features before the tool, and with it. */
const list = () =>
  [...tools.values()].map((t) => ({
    key: t.key,
    before: t.before,
    after: [...t.before, ...t.added],
    picks: t.picks?.length ?? 0,
    /** Only the result is shown. */
    result: TIP_IMAGES[t.key] === 'b',
  }));

declare global {
  interface Window {
    tips: { list: typeof list; bounds: typeof bounds; show: typeof show };
  }
}

Object.assign(window, { tips: { list, bounds, show } });
document.title = 'ready';
