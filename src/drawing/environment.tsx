// The drawing environment as the shell sees it: its tab, workspace, keys, undo history, commands and its share
// of the document.
import {
  environment,
  registerEnvironment,
  type Environment,
  type HistoryProvider,
  type KeyAnswer,
  type KeyLike,
} from '../environments/registry';
import { useStore } from '../model/store';
import { savedByWrite, writtenBySave } from '../model/store/document';
import { trackPartStore } from '../model/store/track';
import type { DrawingSheet } from '../model/types';
import { drawingTab } from './tab';
import { readDrawingKeys } from './fileKeys';
import { exportFlatDxf } from './flat/FlatPatternPanel';
import { lazyView } from '../components/LazyView';
import { loadCode } from '../lib/lazyCode';
import {
  drawingActions,
  drawingRedo,
  drawingUndo,
  renamedSheets,
  useDrawing,
  type DrawingTool,
  type ParkedDrawing,
} from './store';
import { errorText } from '../lib/errors';

/** Pressing the active tool's button again returns to select. */
function toggleTool(tool: DrawingTool): void {
  drawingActions.setTool(useDrawing.getState().tool === tool ? 'select' : tool);
}

/** Enter and Escape end the running tool (Escape with nothing running leaves the environment); Delete removes the selection. */
export function drawingKeys(e: KeyLike): boolean {
  const s = useDrawing.getState();
  if (e.key === 'Enter' || e.key === 'Escape') {
    if (e.key === 'Escape' && s.tool === 'select' && !s.pending) return false;
    drawingActions.setTool('select');
    return true;
  }
  if (e.key === 'Delete' || e.key === 'Backspace') {
    drawingActions.deleteSelected();
    return true;
  }
  return false;
}

// The sheets' workspace and the PDF, DXF and SVG writers load when the drawing is first opened or written.
const DrawingWorkspace = lazyView('The drawing workspace', () => import('./Drawing').then((m) => m.DrawingWorkspace));
const writers = () => loadCode('The drawing writers', () => import('./export'));

// A refused save (or writers that did not load) reaches the user as a toast rather than an unhandled rejection.
const report =
  (run: () => Promise<void>, failed = 'Export failed') =>
  () => {
    void run().catch((err: unknown) => {
      useStore.getState().toast(`${failed}: ${errorText(err)}`, 'error');
    });
  };

declare module '../environments/ids' {
  interface EnvironmentStates {
    drawing: {
      /** The part's workspace is the drawing's. */
      open?: boolean;
    };
  }
  interface CommandArgs {
    'drawing.base': void;
    'drawing.projected': void;
    'drawing.section': void;
    'drawing.flatView': void;
    'drawing.dimension': void;
    'drawing.text': void;
    'drawing.select': void;
    'drawing.newSheet': void;
    'drawing.deleteSelected': void;
    'drawing.updateViews': void;
    'drawing.print': void;
    'drawing.exportPdf': void;
    'drawing.exportDxf': void;
    'drawing.exportSvg': void;
  }
}

const S = () => useStore.getState();
/** The sheets the part file's save is writing. */
const written = writtenBySave<DrawingSheet[]>();
/**
 * The sheets a save under another name wrote, with the sheets they were renamed from and the two names. The drawing
 * takes the new names only once that save landed: a Save As that failed or was declined leaves the title block as
 * the part's own name still has it.
 */
const renaming = new WeakMap<DrawingSheet[], { from: DrawingSheet[]; was: string; is: string }>();

/** The sheets `now` once the save that wrote `wrote` landed: its names followed, as written when nothing changed since. */
function followedSave(now: DrawingSheet[], wrote: DrawingSheet[]): DrawingSheet[] {
  const r = renaming.get(wrote);
  if (!r) return now;
  return now === r.from ? wrote : renamedSheets(now, r.was, r.is);
}
const isDelete = (k: string) => k === 'Delete' || k === 'Backspace';

/**
 * The drawing environment around its own key handler and history: it fills the window, takes every key while
 * it is open (Escape then leaves it unless the handler took it), and its history is the one Ctrl+Z reaches.
 */
export function drawingEnvironment(
  parts: { keys?: (e: KeyLike) => boolean; history?: HistoryProvider } & Partial<Environment<'drawing'>> = {},
): Environment<'drawing'> {
  const { keys = drawingKeys, ...rest } = parts;
  const routed = (e: KeyLike): KeyAnswer => {
    if (S().env !== 'drawing') return false;
    if (keys(e)) return true;
    if (e.key === 'Escape') S().setEnv('model');
    return e.key === 'Escape' || e.key === 'Enter' || isDelete(e.key) ? true : 'stop';
  };
  return {
    id: 'drawing',
    layer: 50,
    isOpen: (t) => t.states.drawing?.open === true,
    state: { open: S().env === 'drawing' },
    track: trackPartStore('drawing', (s) => ({ open: s.env === 'drawing' })),
    ribbon: {
      tabs: [{ id: 'drawing', label: 'Place Views', contextual: () => true, panels: drawingTab }],
      shown: (tabs, t) => (t.states.drawing?.open ? ['drawing'] : tabs),
      follow: (prev, next, tab) => (next.states.drawing?.open && !prev.states.drawing?.open ? 'drawing' : tab),
    },
    keyRank: 10,
    history: {
      undo: drawingUndo,
      redo: drawingRedo,
      canUndo: () => useDrawing.getState().undoN > 0,
      canRedo: () => useDrawing.getState().redoN > 0,
    },
    columns: { workspace: () => <DrawingWorkspace /> },
    // The sheets travel in the part file under "drawings"; each document tab keeps its own.
    document: {
      capture: () => drawingActions.capture(),
      restore: (parked) => drawingActions.restore(parked as ParkedDrawing | null),
      save: (at, renamed) => {
        const now = useDrawing.getState().sheets;
        const sheets = renamed ? renamedSheets(now, renamed.from, renamed.to) : now;
        if (renamed && sheets !== now) renaming.set(sheets, { from: now, was: renamed.from, is: renamed.to });
        written.wrote(at, sheets);
        return { drawings: sheets };
      },
      parkedSaved: (parked, at) => {
        const p = parked as ParkedDrawing;
        const wrote = written.take(at);
        // without what the save wrote there is nothing to hold as saved: the sheets stay unsaved
        if (!wrote) return { parked: p, changed: 'drawings' };
        const sheets = followedSave(p.sheets, wrote.value);
        const changed = sheets === wrote.value ? null : 'drawings';
        return { parked: { ...p, sheets, savedSheets: wrote.value, savedAt: at }, changed };
      },
      read: readDrawingKeys,
      open: (file) =>
        drawingActions.openDrawings(
          (file.drawings as DrawingSheet[] | undefined) ?? [],
          (file.projection as 'first' | 'third' | undefined) ?? 'third',
        ),
    },
    // A drawing opens no tab of its own: it is the drawing of the open document (of the whole assembly
    // while a component is edited in place).
    documentKinds: {
      drawing: {
        prefix: 'Part',
        ownTab: false,
        start: () => {
          if (environment('assembly')?.state?.inPlace) environment('assembly')?.commands?.['assembly.leaveInPlace']?.();
          S().setEnv('drawing');
        },
      },
    },
    ...rest,
    keys: routed,
  };
}

/**
 * A save (or an open) of the part holds the sheets as they went into the file, a change made while the file was
 * written staying unsaved; a save under another name gives the title blocks the new name once it landed.
 */
export function followDrawingSaves(): () => void {
  return useStore.subscribe((s, prev) => {
    if (!savedByWrite(s, prev)) return;
    const now = useDrawing.getState().sheets;
    const wrote = written.saved(s.savedAt, now);
    drawingActions.takeRenamed(followedSave(now, wrote));
    drawingActions.heldAsSaved(wrote);
  });
}

export function registerDrawingEnvironment(): () => void {
  const unsaved = followDrawingSaves();
  // the flat views follow every result of the document's own rebuilds (another document's comes with its own sheets)
  const flat = useStore.subscribe((s, prev) => {
    const settled = s.result !== prev.result || s.previewing !== prev.previewing || s.rebuilding !== prev.rebuilding;
    if (settled && s.docSerial === prev.docSerial && !s.previewing) drawingActions.followFlatPattern();
  });
  const off = registerEnvironment({
    ...drawingEnvironment(),
    commands: {
      'drawing.base': () => toggleTool('base'),
      'drawing.projected': () => toggleTool('projected'),
      'drawing.section': () => toggleTool('section'),
      'drawing.flatView': () => drawingActions.addFlatView(),
      'drawing.dimension': () => drawingActions.setTool('dimension'),
      'drawing.text': () => drawingActions.setTool('note'),
      'drawing.select': () => drawingActions.setTool('select'),
      'drawing.newSheet': () => drawingActions.addSheet(),
      'drawing.deleteSelected': () => drawingActions.deleteSelected(),
      'drawing.updateViews': () => void drawingActions.refresh(),
      'drawing.print': report(() => writers().then((w) => w.printSheet(drawingActions.files())), 'Print failed'),
      'drawing.exportPdf': report(() => writers().then((w) => w.exportPdfFile(drawingActions.files()))),
      'drawing.exportDxf': report(() => writers().then((w) => w.exportDxfFile(drawingActions.files()))),
      'drawing.exportSvg': report(() => writers().then((w) => w.exportSvgFile(drawingActions.files()))),
      // The flat pattern's DXF belongs with the drawing writers; its button is the sheet-metal tab's.
      'sheet.exportDxf': report(exportFlatDxf),
    },
  });
  return () => {
    unsaved();
    flat();
    off();
  };
}
