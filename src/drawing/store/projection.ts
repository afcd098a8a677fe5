// Asking the core (or an assembly) for the views' hidden-line projection, keeping only the answers still
// wanted, and moving the dimensions on the views just projected with the model elements they were placed on.
import { hasKernel } from '../../kernel/api';
import type { FlatLineName } from '../../kernel/bundle';
import { projectViews, type ViewLines, type ViewRequest } from '../../kernel/rebuild';
import { activeFeatures } from '../../model/store';
import type { DrawingView, V2 } from '../../model/types';
import { drawingExtras } from '../extras';
import { followDim } from '../geom/follow';
import { get, part, set, toast, type ModelState } from './state';
import type { LineOrigin, VLine } from '../writers/prims';
import { errorText } from '../../lib/errors';

// An answer is kept only when it belongs to the newest request for its view (`requested`) and the view
// still looks the way it was asked about. Loading a document forgets the requests and the projections in
// flight. The requests are numbered in the order they are made.
let requestCount = 0;

export function projectionKey(v: DrawingView): string {
  return JSON.stringify([v.dir, v.xdir, v.kind === 'section' ? (v.section?.origin ?? null) : null]);
}

function findView(id: string): DrawingView | undefined {
  for (const sheet of get().sheets) {
    const v = sheet.views.find((x) => x.id === id);
    if (v) return v;
  }
  return undefined;
}

/** The body key the flat pattern's lines carry: the sheet laid flat, apart from every body of the model. */
export const FLAT_BODY = '#flat';

function origin(body: string, n: readonly [string | null, string | null, string | null, number?]): LineOrigin {
  return { body, edge: n[0], start: n[1], end: n[2], ...(n[3] ? { ordinal: n[3] } : {}) };
}

/**
 * A flat view's lines: the outline and the bend lines of the latest flat pattern, each with the sheet's edge and
 * corners it was drawn from, so that a dimension on them follows the sheet as one on a model view follows the model.
 */
function flatLines(): VLine[] | null {
  const flat = part().result?.flat;
  if (!flat) return null;
  const line = (kind: number, pts: V2[], n: FlatLineName | null | undefined): VLine =>
    n ? [kind, pts, origin(FLAT_BODY, n)] : [kind, pts];
  return [
    ...flat.outline.map((poly, i) =>
      line(
        0,
        poly.map((p): V2 => [p[0], p[1]]),
        flat.names?.[i],
      ),
    ),
    ...flat.bends.map((b) => line(5, [b.a, b.b], b.names)),
  ];
}

/** The lines of an answer, each with what it was drawn from when the answer says. */
function linesOf(answer: ViewLines | undefined): VLine[] {
  if (!answer) return [];
  return answer.lines.map(([kind, pts], i): VLine => {
    const n = answer.names?.[i];
    if (!n) return [kind, pts];
    return [kind, pts, origin(n[0], [n[1], n[2], n[3], n[4]])];
  });
}

export function lostText(n: number): string {
  return n === 1
    ? '1 dimension lost its geometry in the model and stays where it was'
    : `${n} dimensions lost their geometry in the model and stay where they were`;
}

/**
 * The dimensions of views just projected (flat views just given the latest flat pattern), moved with the model
 * elements they were placed on. This follows the model and is no step of the drawing's own history: an undo of the
 * model moves them back the same way. A dimension whose element is gone keeps its points, is marked detached and
 * counted in one message (with `newlyLost`, only those not detached before). On the views of `refused` (their
 * projection was refused, or the part has no flat pattern left for them) no element is found: every dimension placed
 * on one is detached.
 */
function followDims(viewIds: readonly string[], refused: readonly string[] = [], newlyLost = false): void {
  const s = get();
  const ids = new Set([...viewIds, ...refused]);
  const none = new Set(refused);
  const detached = new Set(s.detached);
  let lost = 0;
  let changed = false;
  const sheets = s.sheets.map((sheet) => {
    let moved = false;
    const dims = sheet.dims.map((d) => {
      if (!ids.has(d.view)) return d;
      const followed = followDim(d, none.has(d.view) ? [] : (s.lines[d.view] ?? []));
      if (followed.lost) {
        if (!newlyLost || !detached.has(d.id)) lost++;
        detached.add(d.id);
      } else {
        detached.delete(d.id);
      }
      if (followed.dim !== d) moved = true;
      return followed.dim;
    });
    if (!moved) return sheet;
    changed = true;
    return { ...sheet, dims };
  });
  set(changed ? { sheets, detached } : { detached });
  if (changed) part().setSideSaved('drawings', false);
  if (lost) toast(lostText(lost));
}

/** Gives the flat views `ids` the latest flat pattern's lines; false when the part's result holds none. */
function giveFlatLines(ids: readonly string[]): boolean {
  const lines = flatLines();
  if (!lines) return false;
  const from = modelNow();
  set({
    lines: { ...get().lines, ...Object.fromEntries(ids.map((id) => [id, lines])) },
    projectedFrom: { ...get().projectedFrom, ...Object.fromEntries(ids.map((id) => [id, from])) },
  });
  return true;
}

/**
 * Whether the part, rebuilt as it stands, has no flat pattern: not while its first result or a newer one is still to
 * come, nor while a command's preview is shown.
 */
function flatPatternGone(): boolean {
  const p = part();
  return !!p.result && !p.result.flat && !p.rebuilding && !p.previewing;
}

/**
 * Mended: a flat view showed the pattern of the part's result when it was shown, and a result landing later (the
 * flange edited just before the drawing was opened) never reached it or its dimensions. Each result of the part's
 * own rebuilds gives the flat views already drawn its pattern, and their dimensions follow it; one that has no
 * pattern detaches them. Only dimensions newly lost are told: a result comes with every rebuild.
 */
export function followFlatPattern(): void {
  const s = get();
  const shown = s.sheets.flatMap((sheet) => sheet.views.filter((v) => v.kind === 'flat' && s.lines[v.id]));
  if (!shown.length) return;
  const ids = shown.map((v) => v.id);
  if (giveFlatLines(ids)) followDims(ids, [], true);
  else if (flatPatternGone()) followDims([], ids, true);
}

export function modelNow(): ModelState {
  const p = part();
  return { features: p.features, marker: p.marker };
}

export const sameModel = (a: ModelState | undefined, b: ModelState) =>
  !!a && a.features === b.features && a.marker === b.marker;

function requestOf(v: DrawingView): ViewRequest {
  return v.kind === 'section' && v.section
    ? { dir: v.dir, x: v.xdir, section: { origin: v.section.origin } }
    : { dir: v.dir, x: v.xdir };
}

export async function refresh(ids?: string[], sheetIndex?: number): Promise<void> {
  const s = get();
  const sheet = s.sheets[sheetIndex ?? s.active];
  if (!sheet) return;
  const views = sheet.views.filter((v) => !ids || ids.includes(v.id));
  // Mended: a dimension on a flat view never followed the sheet, nor was it ever shown detached. The flat views take
  // the latest flat pattern at once; their dimensions follow it with the model views', counted in one message.
  const flat = views.filter((v) => v.kind === 'flat').map((v) => v.id);
  const flatLanded: string[] = [];
  // a part rebuilt without any sheet metal: the flat views keep their last lines, which no dimension may trust
  const flatGone: string[] = [];
  if (flat.length) {
    if (giveFlatLines(flat)) flatLanded.push(...flat);
    else if (flatPatternGone()) flatGone.push(...flat);
  }
  const model = views.filter((v) => v.kind !== 'flat');
  if (!model.length) {
    followDims(flatLanded, flatGone);
    return;
  }
  const requests = model.map(requestOf);
  const assembly = drawingExtras().project?.(requests) ?? null;
  if (!assembly && !hasKernel()) {
    followDims(flatLanded, flatGone);
    toast('Drawing views need the desktop app (kernel)');
    return;
  }
  const asked = model.map((v) => ({ id: v.id, key: projectionKey(v), name: v.name, n: ++requestCount }));
  const token = Symbol('projection');
  set({
    requested: { ...get().requested, ...Object.fromEntries(asked.map((a) => [a.id, a.n])) },
    projecting: new Set([...get().projecting, token]),
    busy: true,
  });
  // Mended: an answer that comes back after an undo, a deletion or a newer projection of the same view is dropped
  // instead of landing on a view that has changed meanwhile.
  const current = (a: (typeof asked)[number]) => {
    const now = findView(a.id);
    return !!now && get().requested[a.id] === a.n && projectionKey(now) === a.key;
  };
  const from = modelNow();
  try {
    const answers = await (assembly ?? projectViews(activeFeatures(part()), requests));
    const next = { ...get().lines };
    const landed: string[] = [];
    const failed: string[] = [];
    asked.forEach((a, i) => {
      if (!current(a)) return;
      const answer = answers[i];
      next[a.id] = linesOf(answer);
      landed.push(a.id);
      if (answer?.error) failed.push(`${a.name}: ${answer.error}`);
    });
    set({
      lines: next,
      projectedFrom: { ...get().projectedFrom, ...Object.fromEntries(landed.map((id) => [id, from])) },
    });
    followDims([...flatLanded, ...landed], flatGone);
    // a view that failed is why its dimensions were lost: its text is the one left showing
    failed.forEach(toast);
  } catch (e) {
    // Mended: a refused projection confirmed nothing, yet every dimension read as attached
    followDims(flatLanded, [...flatGone, ...asked.filter(current).map((a) => a.id)]);
    toast(`Projection failed: ${errorText(e)}`);
  } finally {
    const projecting = new Set(get().projecting);
    projecting.delete(token);
    set({ projecting, busy: projecting.size > 0 });
  }
}
