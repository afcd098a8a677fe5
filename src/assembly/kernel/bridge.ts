// The assembly's side of the assembly command: STEP assembly export, the interference check and the
// projection of assembly drawings. Each operation is handed the host that lends it the open assembly (the
// assembly store's), so the bridge keeps no state of its own.
import { assemblyCall } from '../../kernel/assembly';
import { hasKernel } from '../../kernel/api';
import { chooseExport } from '../../components/documentWrite';
import { exportingProgress } from '../../components/progressLine';
import type { ViewLines, ViewRequest } from '../../kernel/rebuild';
import type { MessageLevel } from '../../model/store/state';
import type { AsmDoc } from '../types/records';
import { buildAssemblyRequest, type AssemblyRequest, type ComponentBodies } from './request';
import { errorText } from '../../lib/errors';
import { lastPathComponent } from '../../lib/paths';

/** One overlap between two occurrences, by occurrence id. */
export interface InterferenceHit {
  a: string;
  b: string;
  volume: number;
}

/** What the assembly store lends the bridge. */
export interface AssemblyHost {
  /** The open assembly, its components' current bodies and the document's name; null when none is open. */
  snapshot(): { doc: AsmDoc; bodies: ComponentBodies; name: string } | null;
  toast(text: string, level?: MessageLevel): void;
  /** The interference panel: opened busy and empty, asked whether it is still open, shown the hits, closed. */
  openInterference(): void;
  interferenceOpen(): boolean;
  showInterference(hits: InterferenceHit[]): void;
  closeInterference(): void;
  select(occurrences: string[]): void;
}

/** The request built from the open assembly; null when none is open. */
export function assemblyRequest(host: AssemblyHost): AssemblyRequest | null {
  const s = host.snapshot();
  return s ? buildAssemblyRequest(s.doc, s.bodies) : null;
}

export const call = assemblyCall;

export const STEP_ASSEMBLY_FILTER = { name: 'STEP assembly', extensions: ['step', 'stp'] };

/** Exports the open assembly as a STEP assembly to a file the user chooses. */
export async function exportAssemblyStep(host: AssemblyHost): Promise<void> {
  if (!hasKernel()) {
    host.toast('Export needs the desktop app', 'error');
    return;
  }
  const req = assemblyRequest(host);
  const name = host.snapshot()?.name ?? 'Assembly';
  if (!req || !req.insts.length) {
    host.toast('Nothing to export', 'error');
    return;
  }
  const target = await chooseExport({
    title: 'Export STEP',
    defaultPath: `${name}.step`,
    filters: [STEP_ASSEMBLY_FILTER],
  });
  if (!target) return;
  const { path } = target;
  // a large assembly's file takes long to write: its steps show as a part's do
  const progress = exportingProgress(lastPathComponent(path) || path, path, 'assembly_request');
  try {
    await call('export', JSON.stringify({ parts: req.parts, insts: req.insts, name, path }));
    progress.done();
    target.written();
    host.toast(
      `Exported ${lastPathComponent(path) || path} (${req.parts.length} parts, ${req.insts.length} components)`,
    );
  } catch (e) {
    progress.done();
    host.toast(`Export failed: ${errorText(e)}`, 'error');
  }
}

/** The answer of an interference request as hits between occurrences. */
export function readHits(text: string, occs: readonly string[]): InterferenceHit[] {
  const list: unknown = JSON.parse(text);
  if (!Array.isArray(list)) throw new Error('the interference answer is not a list');
  return list.map((h: { a: number; b: number; volume: number }) => {
    const a = occs[h.a],
      b = occs[h.b];
    if (a === undefined || b === undefined) throw new Error('the interference answer names no component');
    return { a, b, volume: h.volume };
  });
}

/** Checks the visible occurrences for overlaps; the hits go to the panel and become the selection. */
export async function checkInterference(h: AssemblyHost): Promise<void> {
  const req = assemblyRequest(h);
  if (!req || req.insts.length < 2) {
    h.toast('Interference needs two components', 'error');
    return;
  }
  if (!hasKernel()) {
    h.toast('Interference needs the desktop app', 'error');
    return;
  }
  h.openInterference();
  try {
    const hits = readHits(await call('interference', JSON.stringify({ parts: req.parts, insts: req.insts })), req.occs);
    if (h.interferenceOpen()) h.showInterference(hits);
    if (hits.length) h.select(hits.flatMap((x) => [x.a, x.b]));
  } catch (e) {
    h.toast(`Interference check failed: ${errorText(e)}`, 'error');
    h.closeInterference();
  }
}

export const NO_PARTS_YET = 'the assembly has no parts yet';

/** The drawing views of the open assembly; every view fails with one text while nothing is visible. */
export async function projectAssembly(host: AssemblyHost, views: ViewRequest[]): Promise<ViewLines[]> {
  const req = assemblyRequest(host);
  if (!req || !req.insts.length) return views.map(() => ({ lines: [], error: NO_PARTS_YET }));
  const text = await call('project', JSON.stringify({ parts: req.parts, insts: req.insts, views }));
  return JSON.parse(text) as ViewLines[];
}
