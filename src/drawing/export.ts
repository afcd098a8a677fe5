// Saving drawing sheets as PDF, DXF and SVG files, and printing the active sheet at 1:1 on its paper. The
// drawing environment hands the sheets over; nothing here reads the drawing store.
import { hasKernel, listen, saveBase64, saveText } from '../kernel/api';
import { chooseExport, type ExportTarget } from '../components/documentWrite';
import { useStore } from '../model/store';
import type { DrawingSheet, LenUnit } from '../model/types';
import { drawingExtras } from './extras';
import type { Projection } from './geom/views';
import { toDxf } from './writers/dxf';
import { sheetSize } from './writers/paper';
import { toPdf } from './writers/pdf';
import type { Prim, VLine } from './writers/prims';
import { buildSheet } from './writers/sheet';
import { toSvg } from './writers/svg';
import { base64Of, saveDxf } from './saveFile';

export { base64Of, saveDxf };

/** The projected lines of the views, by view id. */
export type ViewLines = Readonly<Record<string, VLine[]>>;

/** How a sheet is drawn besides its own records: the document's unit and the drawing's default projection. */
export interface SheetLook {
  unit: LenUnit;
  projection: Projection;
}

/** The sheets as the views' projection left them: its lines, and the dimensions it moved or found detached. */
export interface ProjectedSheets {
  lines: ViewLines;
  sheets: readonly DrawingSheet[];
  /** The ids of the dimensions that lost their model geometry. */
  detached: ReadonlySet<string>;
}

/** The drawing as the file actions read it. */
export interface DrawingFiles extends SheetLook, ProjectedSheets {
  active: number;
  /**
   * Projects the views of these sheets that have no lines yet; every view's lines after, and the sheets as they
   * stand then (a projection moves the dimensions that follow the model, or finds them detached).
   */
  project(sheets: readonly number[]): Promise<ProjectedSheets>;
}

/**
 * The sheet's primitives as the page shows them: the document's unit and the assembly's parts list included, and
 * the dimensions that lost their model geometry marked, on screen as in every file.
 */
export function sheetPrims(
  sheet: DrawingSheet,
  lines: ViewLines,
  look: SheetLook,
  detached?: ReadonlySet<string>,
): Prim[] {
  return buildSheet(sheet, lines, {
    unit: look.unit,
    projection: look.projection,
    extra: drawingExtras().prims,
    detached,
  });
}

function defaultName(d: DrawingFiles, ext: string): string {
  const partNo = d.sheets[d.active]?.title.partNo.trim();
  return `${partNo || 'drawing'}.${ext}`;
}

/** The file to save to, or null: without a sheet, outside the desktop program, or when cancelled. */
async function askPath(d: DrawingFiles, ext: string, filter: string): Promise<ExportTarget | null> {
  if (!d.sheets[d.active]) return null;
  if (!hasKernel()) {
    useStore.getState().toast('Saving files needs the desktop app', 'error');
    return null;
  }
  return chooseExport({ defaultPath: defaultName(d, ext), filters: [{ name: filter, extensions: [ext] }] });
}

/** Every sheet as one PDF page, the views without lines projected first. */
export async function exportPdfFile(d: DrawingFiles): Promise<void> {
  const target = await askPath(d, 'pdf', 'PDF');
  if (!target) return;
  const { lines, sheets, detached } = await d.project(d.sheets.map((_, i) => i));
  const bytes = toPdf(sheets.map((sheet) => ({ sheet, prims: sheetPrims(sheet, lines, d, detached) })));
  await saveBase64(target.path, base64Of(bytes));
  target.written();
  useStore.getState().toast(sheets.length > 1 ? `PDF saved (${sheets.length} pages)` : 'PDF saved', 'info');
}

async function exportActive(
  d: DrawingFiles,
  ext: 'dxf' | 'svg',
  filter: string,
  text: (sheet: DrawingSheet, prims: Prim[]) => string,
  save: (path: string, text: string) => Promise<void>,
): Promise<void> {
  const target = await askPath(d, ext, filter);
  if (!target) return;
  const { lines, sheets, detached } = await d.project([d.active]);
  const sheet = sheets[d.active];
  await save(target.path, text(sheet, sheetPrims(sheet, lines, d, detached)));
  target.written();
  useStore.getState().toast(`${filter} saved`, 'info');
}

/** The active sheet as DXF, its views without lines projected first. */
export function exportDxfFile(d: DrawingFiles): Promise<void> {
  return exportActive(d, 'dxf', 'DXF', (sheet, prims) => toDxf(prims, sheetSize(sheet)[1]), saveDxf);
}

/** The active sheet as SVG, its views without lines projected first. */
export function exportSvgFile(d: DrawingFiles): Promise<void> {
  return exportActive(d, 'svg', 'SVG', (sheet, prims) => toSvg(sheet, prims, true), saveText);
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

// The sheets the desktop host is printing, oldest first: it prints one after another, and each
// "print-finished" ends the oldest.
const printing: (() => void)[] = [];
let stopListening: (() => void) | null = null;

function whenPrinted(cleanUp: () => void): void {
  printing.push(cleanUp);
  stopListening ??= listen('print-finished', () => {
    printing.shift()?.();
    if (printing.length === 0) {
      stopListening?.();
      stopListening = null;
    }
  });
}

/**
 * Prints the active sheet at 1:1 on its paper: its print SVG in a hidden element, a style that sets
 * the page size and hides everything else, then the web view's print dialog. The desktop host's web
 * view draws the pages after window.print() has returned, so there the sheet stays until the host
 * says the print is over ("print-finished": printed, failed or cancelled); a browser has drawn them
 * by the time window.print() returns.
 */
export function printSheet(d: DrawingFiles, win: Window = window): void {
  const sheet = d.sheets[d.active];
  if (!sheet) return;
  const doc = win.document;
  const [W, H] = sheetSize(sheet);
  doc.getElementById('print-host')?.remove();
  doc.getElementById('print-style')?.remove();
  const host = doc.createElement('div');
  host.id = 'print-host';
  host.style.display = 'none';
  host.innerHTML = toSvg(sheet, sheetPrims(sheet, d.lines, d, d.detached), true);
  const style = doc.createElement('style');
  style.id = 'print-style';
  style.textContent = printCss(W, H);
  doc.head.appendChild(style);
  doc.body.appendChild(host);
  // Taking away a sheet that a later print has replaced takes nothing of that print's.
  const cleanUp = () => {
    host.remove();
    style.remove();
  };
  win.setTimeout(() => {
    const desktop = win.webkit?.messageHandlers?.korvelPrint;
    if (desktop) {
      whenPrinted(cleanUp);
      // The desktop host sets its print job to this paper, without margins; a browser reads @page.
      desktop.postMessage(`${sheet.paper} ${W} ${H}`);
      win.print();
    } else {
      win.print();
      win.setTimeout(cleanUp, PRINT_CLEANUP_MS);
    }
  }, PRINT_DELAY_MS);
}
