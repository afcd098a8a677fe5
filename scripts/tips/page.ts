// The tool-tip picture page: one `Scene` the size of a tool-tip picture, driven by scripts/tips.mjs through
// `window.tips`. It draws a rebuilt part, the sketches a tool starts from and the picks it takes.
import { parseRebuild } from '../../src/kernel/bundle';
import type { SketchFeature, V3 } from '../../src/model/types';
import type { Box3 } from '../../src/viewport/geom/camera';
import { Scene, type HighlightItem } from '../../src/viewport/Scene';
import { tipTools, type TipTool } from './tools';

const host = document.getElementById('host')!;
const scene = new Scene(host);
// a picture of the part alone: no view cube, no triad
scene.showCube = false;
scene.showTriad = false;
const tools = new Map(tipTools().map((t) => [t.key, t]));

const load = async (url: string) => parseRebuild(await (await fetch(url)).arrayBuffer());

function shownSketches(tool: TipTool): { f: SketchFeature; sel: number[] }[] {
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

/** The box a picture frames: the bodies of the bundle and the sketches shown before the tool. */
async function bounds(key: string, url: string, before: boolean): Promise<Box3> {
  const result = await load(url);
  const pts: V3[] = [];
  for (const m of result.meshes)
    for (let i = 0; i + 2 < m.positions.length; i += 3)
      pts.push([m.positions[i], m.positions[i + 1], m.positions[i + 2]]);
  if (before) for (const s of shownSketches(tools.get(key)!)) pts.push(...sketchPoints(s.f));
  return Scene.boxOf(pts);
}

/** Draws one picture: the bundle's bodies, and before the tool its sketches and picks; framed on `frame`. */
async function show(key: string, url: string, before: boolean, frame: Box3): Promise<{ picked: number }> {
  const tool = tools.get(key)!;
  const result = await load(url);
  scene.highlight([], null);
  scene.setBodies(result.meshes);
  const sketches = before ? shownSketches(tool) : [];
  scene.setSketches(
    sketches.map((s) => ({ f: s.f, showRegions: s.sel.length > 0, selRegions: s.sel, picking: s.sel.length > 0 })),
  );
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
  }));

declare global {
  interface Window {
    tips: { list: typeof list; bounds: typeof bounds; show: typeof show };
  }
}

Object.assign(window, { tips: { list, bounds, show } });
document.title = 'ready';
