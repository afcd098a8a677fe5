// The tool-tip picture page: one `Scene` the size of a tool-tip picture, driven by scripts/tips.mjs through
// `window.tips`. It draws a rebuilt part, the sketches a tool starts from, the picks it takes and the work
// features and 3D sketches of the part. The sketch tools whose result shows in labels run in a live sketch
// editor on the scene instead, so the picture holds its overlay of glyphs, dimensions and results too, and
// Project Geometry runs in one on the part it projects from.
import { parseRebuild } from '../../src/kernel/bundle';
import type { Feature as ModelFeature, SketchFeature, V3, WorkPlaneFeature } from '../../src/model/types';
import { refItems } from '../../src/viewport/rules/refItems';
import { axisSegment, refScale } from '../../src/viewport/geom/refShapes';
import type { Box3 } from '../../src/viewport/geom/camera';
import { Scene, type HighlightItem } from '../../src/viewport/Scene';
import { tipTools, type TipTool } from './tools';
import { FRONT, sketchTips } from './sketchTools';
import { formTips } from './formTips';
import { meshTips, type MeshTip } from './meshTips';
import { renderTips } from './renderTips';
import { Studio } from '../../src/render/Studio';
import { publishView } from '../../src/environments/registry';
import { sketchEditTips } from './sketchEditTips';
import { runSteps, sketchLabelTips, type LabelTip } from './sketchLabelTips';
import { projectTip, type ProjectTip } from './projectTip';
import { PART_TIPS } from '../../src/components/partModeller/tips';
import { FORM_TIP_IMAGES } from '../../src/form/tools';
import { MESH_TIP_IMAGES } from '../../src/mesh/tips';
import { RENDER_TIP_IMAGES } from '../../src/render/tips';
import { initialState, useStore } from '../../src/model/store';
import { SketchEditor } from '../../src/viewport/sketch/SketchEditor';
import { registerEditTools } from '../../src/viewport/sketch/editTools';
import { loadFont } from '../../src/sketch/text';
import { sketchGeom } from '../../src/sketch/profiles';
import { curvePolylines } from '../../src/viewport/geom/sketchLines';
import { ORIGIN_ID, type SketchData, type V2 } from '../../src/sketch/types';
import type { BodyMesh } from '../../src/kernel/meshBlob';
import { toSketch } from '../../src/viewport/sketch/projection';
import type { SketchToolId } from '../../src/sketch/toolIds';

// the editor's labels take the program's own stylesheet, and texts its font
const css = document.createElement('link');
css.rel = 'stylesheet';
css.href = 'app.css';
await new Promise((done) => {
  css.onload = css.onerror = done;
  document.head.appendChild(css);
});
await loadFont(async (url) => (await fetch(url.slice(url.lastIndexOf('/') + 1))).arrayBuffer());

const host = document.getElementById('host')!;
host.style.position = 'relative';
const scene = new Scene(host);
// a picture of the part alone: no view cube, no triad
scene.camera.showCube = false;
scene.camera.showTriad = false;
const drawing = new Set<string>();
const scanTips = new Map((await meshTips()).map((t) => [t.key, t] as const));
const studioTips = new Map(renderTips().map((t) => [t.key, t] as const));
// the studio tools are seen on the render studio's own stage, in its quick preview
publishView('studio', (renderer) => new Studio(renderer));
const labelTips = new Map(sketchLabelTips().map((t) => [t.key, t] as const));
const tools = new Map<string, TipTool>([
  ...[...tipTools(), ...formTips(), ...scanTips.values(), ...studioTips.values()].map((t) => [t.key, t] as const),
  ...[...sketchTips(), ...sketchEditTips(), ...labelTips.values()].map((t) => {
    drawing.add(t.key);
    return [t.key, t] as const;
  }),
]);
const projection = projectTip();
tools.set(projection.key, projection);
// the tips above register the editing tools for each run and take them back; the live editor keeps them
registerEditTools();
let editor: SketchEditor | null = null;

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

/**
 * The features after the tool. A label tool's own `after` is the sketch its editor makes, not a part: its part
 * after is the one before with the sketch it made added.
 */
function featuresAfter(tool: TipTool): TipTool['before'] {
  return !labelTips.has(tool.key) && tool.after ? tool.after : [...tool.before, ...tool.added];
}

/** The features of a picture: the part before the tool, or with what the tool adds. */
function featuresOf(tool: TipTool, before: boolean): ModelFeature[] {
  return (before ? tool.before : featuresAfter(tool)) as unknown as ModelFeature[];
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
  const label = labelTips.get(key);
  if (label) pts.push(...drawnPoints(before ? label.start : label.after), ...(label.room ?? []).map(on));
  else for (const s of shownSketches(tool, before)) pts.push(...sketchPoints(s.f));
  pts.push(...referencePoints(featuresOf(tool, before), part));
  for (const m of scansOf(key, before))
    for (let i = 0; i + 2 < m.positions.length; i += 3)
      pts.push([m.positions[i], m.positions[i + 1], m.positions[i + 2]]);
  return Scene.boxOf(pts);
}

/** The meshes of a mesh tool's picture. */
function scansOf(key: string, before: boolean): MeshTip['scans']['before'] {
  const tip = scanTips.get(key);
  return tip ? tip.scans[before ? 'before' : 'after'] : [];
}

/** A point of the front plane. */
const on = (p: V2): V3 => [p[0], p[1], 0];

/** The points of everything the editor draws of a sketch on the front plane: curves, texts and points. */
function drawnPoints(sk: SketchData): V3[] {
  const out = sk.points.filter((p) => p.id !== ORIGIN_ID).map((p) => on([p.x, p.y]));
  for (const g of sketchGeom(sk)) for (const l of curvePolylines(g)) out.push(...l.points.map(on));
  return out;
}

/** Lets the editor draw and the scene place its labels. */
async function settle(): Promise<void> {
  for (let i = 0; i < 3; i++) await scene.nextFrame();
}

/**
 * Opens the tip's sketch in a live editor with its tool and, for the picture after, replays the tool's steps
 * in it. Answers what does not match: the editor's result against the one the tip was made with, and labels
 * missing or reaching out of the picture.
 */
async function showInEditor(tip: LabelTip, before: boolean, frame: Box3): Promise<string[]> {
  const ed = await openLive(FRONT, tip.tool, { start: tip.start });
  const layer = host.querySelector('.sk-layer')!;
  const problems: string[] = [];
  if (!before) {
    runSteps(
      {
        sketch: () => useStore.getState().sketch!,
        click: (p) => {
          const e = { p, button: 0 };
          ed.core.move(e);
          ed.core.down(e);
          ed.core.up(e, true);
        },
        answer: (values) => {
          const inputs = [...layer.querySelectorAll<HTMLInputElement>('.dim-input input')];
          if (!inputs.length) throw new Error(`${tip.key}: no value box is open`);
          inputs.forEach((x, i) => (x.value = values[i] ?? ''));
          inputs[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        },
        pressLabel: (text) => {
          const el = [...layer.querySelectorAll('.sk-label')].find((x) => x.textContent === text);
          if (!el) throw new Error(`${tip.key}: no label "${text}" to press`);
          el.dispatchEvent(new PointerEvent('pointerdown', { button: 0, bubbles: true }));
        },
      },
      tip.steps,
    );
    // the cursor leaves the view, so nothing shows as under it
    ed.core.move({ p: [frame.min[0] - 1000, frame.min[1] - 1000], button: 0 });
    await settle();
    if (!sameSketch(useStore.getState().sketch!, tip.after))
      problems.push(`${tip.key}: the live editor's result differs from the editor logic's`);
    const shown = layer.querySelectorAll('.sk-label, .measure').length;
    if (shown !== tip.labels.length)
      problems.push(`${tip.key}: ${shown} labels in the picture, the editor's logic made ${tip.labels.length}`);
  }
  const box = host.getBoundingClientRect();
  for (const el of layer.children) {
    const r = el.getBoundingClientRect();
    const name = el.textContent || (el as HTMLElement).title;
    if (r.left < box.left || r.top < box.top || r.right > box.right || r.bottom > box.bottom)
      problems.push(`${tip.key}: the label "${name}" reaches out of the picture`);
    // a result of several lines shows them one under the other
    const lines = (el.textContent ?? '').split('\n').length;
    if (lines > 1 && r.height < lines * parseFloat(getComputedStyle(el).fontSize))
      problems.push(`${tip.key}: the label "${name}" does not show its ${lines} lines`);
  }
  return problems;
}

/** Opens a live editor with `tool` on a sketch on `plane`, started from `start`; the store holds the meshes of
 * the bodies drawn, for the tools that pick them. */
async function openLive(
  plane: SketchFeature['plane'],
  tool: SketchToolId,
  from: { start?: SketchData; meshes?: BodyMesh[] },
): Promise<SketchEditor> {
  useStore.setState(initialState());
  if (from.meshes) useStore.setState({ meshes: from.meshes });
  useStore.getState().startSketch(plane);
  if (from.start) useStore.getState().setSketch(from.start);
  useStore.getState().setSketchTool(tool);
  const s = useStore.getState();
  const f = s.features.find((x) => x.id === s.editSketchId) as SketchFeature;
  const ed = (editor = new SketchEditor(scene, f, useStore));
  await settle();
  return ed;
}

/**
 * Project Geometry in a live editor: before, the empty sketch with the face the tool takes selected; after, a
 * click on that face through the scene's own pick, with the cursor gone again. Answers what does not match:
 * a click that brought nothing, or geometry that is not linked to the part.
 */
async function showProjection(
  tip: ProjectTip,
  before: boolean,
  meshes: BodyMesh[],
): Promise<{ picked: number; problems: string[] }> {
  const ed = await openLive(tip.plane, tip.tool, { meshes });
  const r = host.getBoundingClientRect();
  const s = scene.toScreen(tip.click);
  const client = { x: r.left + s.x, y: r.top + s.y };
  if (before) {
    const hit = scene.pick(client.x, client.y, { faces: true, edges: false });
    const items: HighlightItem[] =
      hit?.kind === 'face' && hit.body != null && hit.index != null
        ? [{ kind: 'face', body: hit.body, index: hit.index }]
        : [];
    scene.bodies.highlight(items, null);
    await settle();
    return { picked: items.length, problems: [] };
  }
  const e = { p: toSketch(tip.plane, tip.click), button: 0, client };
  ed.core.move(e);
  ed.core.down(e);
  ed.core.up(e, true);
  ed.core.leave();
  await settle();
  const made = useStore.getState().sketch!.entities;
  const problems: string[] = [];
  if (!made.some((x) => x.kind === 'line')) problems.push(`${tip.key}: the click brought no edges into the sketch`);
  const loose = made.filter((x) => !('srcM' in x && x.srcM));
  if (loose.length) problems.push(`${tip.key}: ${loose.length} projected items are not linked to the part`);
  if (useStore.getState().message?.level === 'error') problems.push(`${tip.key}: ${useStore.getState().message!.text}`);
  return { picked: 0, problems };
}

/** The same entities and constraints, with points within a thousandth of a millimetre. */
function sameSketch(a: SketchData, b: SketchData): boolean {
  const shape = (sk: SketchData) =>
    JSON.stringify({
      e: sk.entities.map((e) => e.kind),
      c: sk.constraints.map((c) => [c.kind, c.driven ?? false, c.value ?? null]),
    });
  return (
    shape(a) === shape(b) &&
    a.points.length === b.points.length &&
    a.points.every((p, i) => Math.hypot(p.x - b.points[i].x, p.y - b.points[i].y) < 1e-3)
  );
}

/** Draws one picture: the bundle's bodies, and before the tool its sketches and picks; framed on `frame`. */
async function show(
  key: string,
  url: string,
  before: boolean,
  frame: Box3,
): Promise<{ picked: number; problems: string[] }> {
  const tool = tools.get(key)!;
  const result = await load(url);
  editor?.dispose();
  editor = null;
  scene.bodies.highlight([], null);
  scene.bodies.setBodies(result.meshes);
  // the mesh a tool works on is the selected one, shown so before the tool
  scene.overlays.setMeshes(
    scansOf(key, before).map((m, i) => ({ id: `m${i}`, ...m, selected: before, visible: true })),
  );
  const label = labelTips.get(key);
  const sketches = label ? [] : shownSketches(tool, before);
  scene.overlays.setSketches(
    sketches.map((s) => ({ f: s.f, showRegions: s.sel.length > 0, selRegions: s.sel, picking: s.sel.length > 0 })),
  );
  const features = featuresOf(tool, before);
  scene.overlays.setWorkPlanes(features.filter((f): f is WorkPlaneFeature => f.type === 'workPlane'));
  scene.overlays.setRefGeometry(refItems(features, null, null, result.meshes));
  scene.setViewSettings({ style: 'shadedEdges', perspective: false, grid: false });
  scene.camera.setView(tool.dir ? 'custom' : 'iso', null, false, tool.dir ?? null);
  scene.camera.fitBox(frame);
  const staged = studioTips.get(key)?.studio[before ? 'before' : 'after'];
  if (staged) {
    scene.studioSlot.bodiesChanged(result.meshes, staged.looks);
    scene.studioSlot.enter(staged.settings);
  } else scene.studioSlot.exit();
  await scene.nextFrame();
  if (label) return { picked: 0, problems: await showInEditor(label, before, frame) };
  if (key === projection.key) return showProjection(projection, before, result.meshes);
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
  scene.bodies.highlight(items, null);
  await scene.nextFrame();
  return { picked: items.length, problems: [] };
}

// the pictures of the environments whose tools the page draws
const TIP_IMAGES = { ...PART_TIPS.pictures, ...FORM_TIP_IMAGES, ...MESH_TIP_IMAGES, ...RENDER_TIP_IMAGES };

/** The tools with their documents: the features before the tool, and with it. */
const list = () =>
  [...tools.values()].map((t) => ({
    key: t.key,
    before: t.before,
    after: featuresAfter(t),
    picks: t.picks?.length ?? 0,
    /** Only the result is shown. */
    result: TIP_IMAGES[t.key] === 'b',
    /** Drawn by a live sketch editor with its labels. */
    editor: labelTips.has(t.key),
  }));

declare global {
  interface Window {
    tips: { list: typeof list; bounds: typeof bounds; show: typeof show };
  }
}

Object.assign(window, { tips: { list, bounds, show } });
document.title = 'ready';
