// The assembly drawing's hooks into the drawing: views projected through the core, the parts list and
// balloons on the sheet, presses, drags and deletions of them, and the title block's material. Every
// hook answers "not this document" unless an assembly's top level is open.
import type { ReactNode } from 'react';
import { create } from 'zustand';
import { publishView } from '../../environments/registry';
import { segmentDistance } from '../../drawing/geom/pick';
import { drawingActions, drawingBurst, newDrawingDrag, useDrawing, ydirOf } from '../../drawing/store';
import { toSheet, viewBox, viewCenter, type P2, type Prim, type VLine } from '../../drawing/writers/prims';
import type { Panel } from '../../environments/ribbon';
import type { ViewLines, ViewRequest } from '../../kernel/rebuild';
import { dot } from '../../lib/vec3';
import { useStore } from '../../model/store';
import type { Balloon, DrawingSheet, DrawingView, V2, V3 } from '../../model/types';
import { assemblyRequest, call } from '../kernel/bridge';
import { toWorld } from '../solve/matrix';
import { asmTop, useAsm } from '../store/core';
import { assemblyHost } from '../store/host';
import type { AsmDoc } from '../types/records';
import { bomRows } from '../ui/bom';
import { Follower } from './follow';
import { BALLOON_RADIUS, LIST_WIDTH, PARTS_LIST_ID, balloonPrims, listHeight, listPrims, listRows } from './sheetItems';

export const NO_PARTS = 'the assembly has no parts yet';

/** The placement mode of the assembly drawing's tools. */
export const useAsmDrawing = create<{ mode: 'balloon' | 'partsList' | null }>()(() => ({ mode: null }));

export function setAsmDrawingMode(mode: 'balloon' | 'partsList' | null): void {
  if (mode) {
    drawingActions.setTool('select');
    drawingActions.setPending(null);
  }
  useAsmDrawing.setState({ mode });
}

const toast = (text: string, level: 'error' | 'info' = 'error') => useStore.getState().toast(text, level);

/** The bill of materials of the open assembly, one row per component with an occurrence. */
export function currentRows() {
  const s = useAsm.getState();
  return bomRows(s.doc, s.results);
}

/** The item numbers by component id. */
function items(): Map<string, number> {
  return new Map(currentRows().map((r, i) => [r.id, i + 1]));
}

/** Whether the drawing shows an assembly's sheets now. */
const inDrawing = () => asmTop() && useStore.getState().env === 'drawing';
const follower = new Follower(inDrawing);

/** Projects the requested views of the open assembly; null when the drawing is not an assembly's. */
export function projectAssembly(requests: ViewRequest[]): Promise<ViewLines[]> | null {
  if (!asmTop()) return null;
  follower.start();
  follower.projecting(requests.length);
  const req = assemblyRequest(assemblyHost);
  if (!req || !req.insts.length) return Promise.resolve(requests.map(() => ({ lines: [], error: NO_PARTS })));
  return call('project', JSON.stringify({ parts: req.parts, insts: req.insts, views: requests })).then((text) => {
    const answer: unknown = JSON.parse(text);
    if (!Array.isArray(answer) || answer.length !== requests.length)
      throw new Error(
        `the projection answered ${Array.isArray(answer) ? answer.length : 'no'} views for ${requests.length}`,
      );
    return answer as ViewLines[];
  });
}

/** A view-plane point of a world point. */
const inView = (view: DrawingView, w: V3): P2 => [dot(w, view.xdir), dot(w, ydirOf(view))];

/** The sheet point of a point of an occurrence (in its part's coordinates) in a view. */
function anchorOf(doc: AsmDoc, view: DrawingView, lines: readonly VLine[], occ: string, p: V3): P2 | null {
  const o = doc.occurrences.find((x) => x.id === occ);
  if (!o) return null;
  return toSheet(view, viewCenter(lines), inView(view, toWorld(o.T, p)));
}

/** Where each balloon of the sheet is drawn, when its view, lines and occurrence are there. */
function placedBalloons(sheet: DrawingSheet, lines: Readonly<Record<string, VLine[]>>) {
  const doc = useAsm.getState().doc;
  if (!doc) return [];
  const numbers = items();
  return (sheet.balloons ?? []).flatMap((b) => {
    const view = sheet.views.find((v) => v.id === b.view);
    const vl = lines[b.view];
    const comp = doc.occurrences.find((o) => o.id === b.occ)?.comp;
    const item = comp === undefined ? undefined : numbers.get(comp);
    if (!view || !vl?.length || item === undefined) return [];
    const a = anchorOf(doc, view, vl, b.occ, b.p);
    return a ? [{ b, a, item, centre: [a[0] + b.off[0], a[1] + b.off[1]] as P2 }] : [];
  });
}

function prims(sheet: DrawingSheet, lines: Readonly<Record<string, VLine[]>>, out: Prim[]): void {
  if (!asmTop()) return;
  follower.start();
  if (sheet.partsList) listPrims(sheet.partsList.x, sheet.partsList.y, listRows(currentRows()), out);
  for (const { b, a, item } of placedBalloons(sheet, lines)) balloonPrims(a, b.off, item, out);
}

/** Points of an occurrence's edges that a view shows, with their part and sheet positions. */
export function visiblePoints(
  doc: AsmDoc,
  occ: string,
  view: DrawingView,
  lines: readonly VLine[],
): { p: V3; at: P2 }[] {
  const o = doc.occurrences.find((x) => x.id === occ);
  const res = o && useAsm.getState().results[o.comp]?.res;
  if (!o || !res) return [];
  const [x0, y0, x1, y1] = viewBox(lines);
  const tol = Math.max(0.05, 0.002 * Math.hypot(x1 - x0, y1 - y0));
  const shown = lines.filter(([kind]) => kind !== 3 && kind !== 4 && kind !== 5);
  const near = (q: P2) =>
    shown.some(([, pts]) => pts.some((s, i) => i > 0 && segmentDistance(q, pts[i - 1], s) <= tol));
  const centre = viewCenter(lines);
  const out: { p: V3; at: P2 }[] = [];
  for (const mesh of res.meshes) {
    for (const edge of mesh.edges) {
      const n = edge.length / 3;
      if (n < 2) continue;
      for (const f of [0.5, 0.25, 0.75]) {
        const i = Math.round(f * (n - 1));
        const p: V3 = [edge[3 * i], edge[3 * i + 1], edge[3 * i + 2]];
        const q = inView(view, toWorld(o.T, p));
        if (near(q)) out.push({ p, at: toSheet(view, centre, q) });
      }
    }
  }
  return out;
}

let balloonCount = 0;
const balloonId = (index?: number) =>
  `bl${Date.now().toString(36)}${index === undefined ? (balloonCount++).toString(36) : index}`;

function down(
  sheet: DrawingSheet,
  lines: Readonly<Record<string, VLine[]>>,
  at: V2,
): boolean | { id: string; orig: V2 } | null {
  if (!asmTop()) return null;
  const mode = useAsmDrawing.getState().mode;
  const doc = useAsm.getState().doc!;
  if (mode === 'partsList') {
    drawingActions.setSheet({ partsList: { x: at[0], y: at[1] } });
    useAsmDrawing.setState({ mode: null });
    drawingActions.select(PARTS_LIST_ID);
    return true;
  }
  if (mode === 'balloon') {
    let best: { view: string; occ: string; p: V3; d: number } | null = null;
    for (const view of sheet.views) {
      const vl = lines[view.id];
      if (!vl?.length) continue;
      for (const o of doc.occurrences) {
        if (o.hidden) continue;
        for (const v of visiblePoints(doc, o.id, view, vl)) {
          const d = Math.hypot(v.at[0] - at[0], v.at[1] - at[1]);
          if (d <= 6 && (!best || d < best.d)) best = { view: view.id, occ: o.id, p: v.p, d };
        }
      }
    }
    if (!best) toast("Click on a part's edge in a view");
    else {
      const b: Balloon = { id: balloonId(), view: best.view, occ: best.occ, p: best.p, off: [12, -12] };
      drawingActions.setSheet({ balloons: [...(sheet.balloons ?? []), b] });
    }
    return true;
  }
  if (useDrawing.getState().tool !== 'select') return null;
  const placed = placedBalloons(sheet, lines);
  for (let i = placed.length - 1; i >= 0; i--) {
    const { b, centre } = placed[i];
    if (Math.hypot(centre[0] - at[0], centre[1] - at[1]) <= BALLOON_RADIUS + 0.8) {
      drawingBurst(`balloon:${b.id}:${newDrawingDrag()}`);
      return { id: b.id, orig: b.off };
    }
  }
  const list = sheet.partsList;
  if (list) {
    const h = listHeight(currentRows().length);
    if (at[0] >= list.x && at[0] <= list.x + LIST_WIDTH && at[1] >= list.y && at[1] <= list.y + h) {
      drawingBurst(`partsList:${newDrawingDrag()}`);
      return { id: PARTS_LIST_ID, orig: [list.x, list.y] };
    }
  }
  return null;
}

const activeSheet = () => {
  const s = useDrawing.getState();
  return s.sheets[s.active];
};

function drag(id: string, to: V2): void {
  const sheet = activeSheet();
  if (!asmTop() || !sheet) return;
  if (id === PARTS_LIST_ID) drawingActions.setSheet({ partsList: { x: to[0], y: to[1] } });
  else if (sheet.balloons?.some((b) => b.id === id))
    drawingActions.setSheet({ balloons: sheet.balloons.map((b) => (b.id === id ? { ...b, off: [to[0], to[1]] } : b)) });
}

function del(id: string): boolean {
  const sheet = activeSheet();
  if (!asmTop() || !sheet) return false;
  if (id === PARTS_LIST_ID && sheet.partsList) {
    drawingActions.setSheet({ partsList: undefined });
    return true;
  }
  if (sheet.balloons?.some((b) => b.id === id)) {
    drawingActions.setSheet({ balloons: sheet.balloons.filter((b) => b.id !== id) });
    return true;
  }
  return false;
}

function hint(): string | null {
  if (!asmTop()) return null;
  const mode = useAsmDrawing.getState().mode;
  if (mode === 'balloon') return "Balloon: click a part's edge in a view · Esc when done";
  if (mode === 'partsList') return 'Parts list: click where its top left corner goes';
  return null;
}

/** The material of a new sheet's title block: none, the parts list carries the materials. */
const titleMaterial = () => (asmTop() ? '' : null);

const SIDES = ['left', 'right', 'top', 'bottom'] as const;
/** Balloons placed round a view keep this far apart along its side, and this far outside it. */
const BALLOON_STEP = 2 * BALLOON_RADIUS + 3;
const BALLOON_OUT = 12;
/** Leader dots closer than this on the sheet read as one. */
const ANCHOR_APART = 2;

/** One balloon for every part the view shows that has none there yet, placed round the view. */
export function autoBalloon(viewId?: string): void {
  if (!asmTop()) return;
  const d = useDrawing.getState();
  const sheet = d.sheets[d.active];
  const doc = useAsm.getState().doc!;
  if (!sheet) return;
  const view =
    sheet.views.find((v) => v.id === viewId) ??
    sheet.views.find((v) => v.id === d.selected) ??
    sheet.views.find((v) => v.kind === 'base') ??
    sheet.views[0];
  const vl = view ? d.lines[view.id] : undefined;
  if (!view || !vl?.length) {
    toast('Place a view first (Base View), then Auto Balloon it');
    return;
  }
  const existing = placedBalloons(sheet, d.lines).filter((x) => x.b.view === view.id);
  const compOf = (occ: string) => doc.occurrences.find((o) => o.id === occ)?.comp;
  const done = new Set((sheet.balloons ?? []).filter((b) => b.view === view.id).map((b) => compOf(b.occ)));
  const anchors: { occ: string; p: V3; at: P2 }[] = [];
  // leaders start apart: parts that share a place (a pin in its hole) take their next nearest point
  const used: P2[] = existing.map((x) => x.a);
  const free = (q: P2) => used.every((u) => Math.hypot(q[0] - u[0], q[1] - u[1]) >= ANCHOR_APART);
  for (const row of currentRows()) {
    if (done.has(row.id)) continue;
    let best: { occ: string; pts: { p: V3; at: P2 }[] } | null = null;
    for (const o of doc.occurrences) {
      if (o.comp !== row.id || o.hidden) continue;
      const pts = visiblePoints(doc, o.id, view, vl);
      if (pts.length && (!best || pts.length > best.pts.length)) best = { occ: o.id, pts };
    }
    if (!best) continue;
    const mx = best.pts.reduce((sum, q) => sum + q.at[0], 0) / best.pts.length;
    const my = best.pts.reduce((sum, q) => sum + q.at[1], 0) / best.pts.length;
    const open = best.pts.filter((q) => free(q.at));
    const near = (open.length ? open : best.pts).reduce((a, q) =>
      Math.hypot(q.at[0] - mx, q.at[1] - my) < Math.hypot(a.at[0] - mx, a.at[1] - my) ? q : a,
    );
    used.push(near.at);
    anchors.push({ occ: best.occ, ...near });
  }
  const [x0, y0, x1, y1] = viewBox(vl);
  const centre = viewCenter(vl);
  const [L, T] = toSheet(view, centre, [x0, y1]);
  const [R, B] = toSheet(view, centre, [x1, y0]);
  const gap = (side: (typeof SIDES)[number], a: P2) =>
    ({ left: Math.abs(a[0] - L), right: Math.abs(R - a[0]), top: Math.abs(a[1] - T), bottom: Math.abs(B - a[1]) })[
      side
    ];
  const along = (side: (typeof SIDES)[number]) => (side === 'left' || side === 'right' ? 1 : 0);
  const taken = { left: [] as number[], right: [] as number[], top: [] as number[], bottom: [] as number[] };
  for (const x of existing) for (const side of SIDES) taken[side].push(x.centre[along(side)]);
  const added: Balloon[] = [];
  const stamp = Date.now().toString(36);
  for (const side of SIDES) {
    const mine = anchors
      .filter((a) => SIDES.reduce((s, t) => (gap(t, a.at) < gap(s, a.at) ? t : s)) === side)
      .sort((p, q) => p.at[along(side)] - q.at[along(side)]);
    for (const a of mine) {
      // past a taken place by one step, so that neighbours end up exactly a step apart
      let pos = a.at[along(side)];
      for (let i = 0; i < 40; i++) {
        const blocking = taken[side].filter((t) => Math.abs(t - pos) < BALLOON_STEP);
        if (!blocking.length) break;
        pos = Math.max(...blocking) + BALLOON_STEP;
      }
      taken[side].push(pos);
      const c: P2 =
        side === 'left'
          ? [L - BALLOON_OUT, pos]
          : side === 'right'
            ? [R + BALLOON_OUT, pos]
            : side === 'top'
              ? [pos, T - BALLOON_OUT]
              : [pos, B + BALLOON_OUT];
      added.push({
        id: `bl${stamp}${added.length}`,
        view: view.id,
        occ: a.occ,
        p: a.p,
        off: [c[0] - a.at[0], c[1] - a.at[1]],
      });
    }
  }
  if (!added.length) {
    toast(existing.length || done.size ? 'Every part in this view has a balloon' : 'No part is visible in this view');
    return;
  }
  drawingActions.setSheet({ balloons: [...(sheet.balloons ?? []), ...added] });
  toast(`${added.length} balloon${added.length === 1 ? '' : 's'} added`, 'info');
}

/** Plugs the assembly drawing into the drawing's hook table; the answer unplugs it. */
export function plugAssemblyDrawing(ribbon: () => Panel[], panel: () => ReactNode): () => void {
  const hooks = {
    project: projectAssembly,
    prims,
    down,
    drag,
    del,
    hint,
    titleMaterial,
    ribbon,
    panel: () => (asmTop() ? panel() : null),
  };
  const offHooks = publishView('drawingExtras', hooks);
  // another drawing tool ends the placement mode
  const offTool = useDrawing.subscribe((s, was) => {
    if (s.tool !== was.tool && useAsmDrawing.getState().mode) useAsmDrawing.setState({ mode: null });
  });
  return () => {
    follower.stop();
    offTool();
    offHooks();
  };
}
