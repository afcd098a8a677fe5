// Saving drawing sheets as PDF, DXF and SVG files, and printing the active sheet at 1:1 on its paper.
import { hasKernel, saveBase64, saveDialog, saveText } from '../kernel/api';
import { useStore } from '../model/store';
import type { DrawingSheet } from '../model/types';
import { drawingExtras } from './extras';
import { drawingActions, useDrawing } from './store';
import { toDxf } from './writers/dxf';
import { sheetSize } from './writers/paper';
import { toPdf } from './writers/pdf';
import type { Prim } from './writers/prims';
import { buildSheet } from './writers/sheet';
import { toSvg } from './writers/svg';

/** The sheet's primitives as the page shows them: the document's unit and the assembly's parts list included. */
export function sheetPrims(sheet: DrawingSheet): Prim[] {
  return buildSheet(sheet, useDrawing.getState().lines, {
    unit: useStore.getState().units,
    projection: useDrawing.getState().projection,
    extra: drawingExtras.prims,
  });
}

/** Base64 of bytes, encoded in pieces so a large file never exceeds an argument limit. */
export function base64Of(bytes: Uint8Array): string {
  const CHUNK = 32768;
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

function defaultName(ext: string): string {
  const s = useDrawing.getState();
  const partNo = s.sheets[s.active]?.title.partNo.trim();
  return `${partNo || 'drawing'}.${ext}`;
}

/** The path to save to, or null: without a sheet, outside the desktop program, or when cancelled. */
async function askPath(ext: string, filter: string): Promise<string | null> {
  const s = useDrawing.getState();
  if (!s.sheets[s.active]) return null;
  if (!hasKernel()) {
    useStore.getState().toast('Saving files needs the desktop app', 'error');
    return null;
  }
  return saveDialog({ defaultPath: defaultName(ext), filters: [{ name: filter, extensions: [ext] }] });
}

/** Projects every view of the sheets that has no lines yet. */
async function projectMissing(indices: number[]): Promise<void> {
  const s = useDrawing.getState();
  await Promise.all(
    indices.map((i) => {
      const missing = s.sheets[i].views.filter((v) => !s.lines[v.id]).map((v) => v.id);
      return missing.length ? drawingActions.refresh(missing, i) : Promise.resolve();
    }),
  );
}

export async function exportPdfFile(): Promise<void> {
  const path = await askPath('pdf', 'PDF');
  if (!path) return;
  const all = useDrawing.getState().sheets.map((_, i) => i);
  await projectMissing(all);
  const sheets = useDrawing.getState().sheets;
  const bytes = toPdf(sheets.map((sheet) => ({ sheet, prims: sheetPrims(sheet) })));
  await saveBase64(path, base64Of(bytes));
  useStore.getState().toast(sheets.length > 1 ? `PDF saved (${sheets.length} pages)` : 'PDF saved', 'info');
}

async function exportActive(ext: 'dxf' | 'svg', filter: string, text: (sheet: DrawingSheet) => string): Promise<void> {
  const path = await askPath(ext, filter);
  if (!path) return;
  const active = useDrawing.getState().active;
  await projectMissing([active]);
  const sheet = useDrawing.getState().sheets[active];
  await saveText(path, text(sheet));
  useStore.getState().toast(`${filter} saved`, 'info');
}

export function exportDxfFile(): Promise<void> {
  return exportActive('dxf', 'DXF', (sheet) => toDxf(sheetPrims(sheet), sheetSize(sheet)[1]));
}

export function exportSvgFile(): Promise<void> {
  return exportActive('svg', 'SVG', (sheet) => toSvg(sheet, sheetPrims(sheet), true));
}

declare global {
  interface Window {
    /** The desktop host's message channels (WebKitGTK); absent in a plain browser. */
    webkit?: { messageHandlers?: { korvelPrint?: { postMessage(message: string): void } } };
  }
}

export const PRINT_DELAY_MS = 50;
export const PRINT_CLEANUP_MS = 500;

/**
 * The page size and the rules that show only the sheet while printing. The application clips its page
 * to the window; printed, that would hide the sheet's true width from an engine that fits wide content
 * to the paper (WebKitGTK), which would then print it larger than 1:1, so the clip is lifted.
 */
export function printCss(width: number, height: number): string {
  return (
    `@page { size: ${width}mm ${height}mm; margin: 0; }\n` +
    `@media print {\n` +
    `  html, body { margin: 0; padding: 0; height: auto !important; overflow: visible !important; }\n` +
    `  body > *:not(#print-host) { display: none !important; }\n` +
    // A sheet exactly one page high can round to a sliver more and spill onto a blank second page:
    // the host ends a pixel short, which only trims blank paper below the frame.
    `  #print-host { display: block !important; width: ${width}mm; height: calc(${height}mm - 1px); overflow: hidden; }\n` +
    `  #print-host svg { display: block; width: ${width}mm; height: ${height}mm; }\n` +
    `}\n`
  );
}

/**
 * Prints the active sheet at 1:1 on its paper: its print SVG in a hidden element, a style that sets
 * the page size and hides everything else, then the web view's print dialog.
 */
export function printSheet(win: Window = window): void {
  const s = useDrawing.getState();
  const sheet = s.sheets[s.active];
  if (!sheet) return;
  const doc = win.document;
  const [W, H] = sheetSize(sheet);
  doc.getElementById('print-host')?.remove();
  doc.getElementById('print-style')?.remove();
  const host = doc.createElement('div');
  host.id = 'print-host';
  host.style.display = 'none';
  host.innerHTML = toSvg(sheet, sheetPrims(sheet), true);
  const style = doc.createElement('style');
  style.id = 'print-style';
  style.textContent = printCss(W, H);
  doc.head.appendChild(style);
  doc.body.appendChild(host);
  win.setTimeout(() => {
    // The desktop host sets its print job to this paper, without margins; a browser reads @page.
    win.webkit?.messageHandlers?.korvelPrint?.postMessage(`${sheet.paper} ${W} ${H}`);
    win.print();
    win.setTimeout(() => {
      host.remove();
      style.remove();
    }, PRINT_CLEANUP_MS);
  }, PRINT_DELAY_MS);
}
