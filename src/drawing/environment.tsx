// The drawing environment as the shell sees it: its workspace, keys, undo history and commands.
import { registerEnvironment, type KeyLike } from '../environments/registry';
import { useStore } from '../model/store';
import { DrawingWorkspace } from './Drawing';
import { exportDxfFile, exportPdfFile, exportSvgFile, printSheet } from './export';
import { exportFlatDxf } from './flat/FlatPatternPanel';
import { drawingActions, drawingRedo, drawingUndo, useDrawing, type DrawingTool, type ParkedDrawing } from './store';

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

// A refused save reaches the user as a toast rather than an unhandled rejection.
const report = (run: () => Promise<void>) => () => {
  void run().catch((err: unknown) => {
    useStore.getState().toast(`Export failed: ${err instanceof Error ? err.message : String(err)}`, 'error');
  });
};

export function registerDrawingEnvironment(): () => void {
  return registerEnvironment({
    id: 'drawing',
    state: {},
    keys: drawingKeys,
    history: {
      undo: drawingUndo,
      redo: drawingRedo,
      canUndo: () => useDrawing.getState().undoN > 0,
      canRedo: () => useDrawing.getState().redoN > 0,
    },
    panel: () => <DrawingWorkspace />,
    // The sheets travel in the part file under "drawings"; each document tab keeps its own.
    document: {
      capture: () => drawingActions.capture(),
      restore: (parked) => drawingActions.restore(parked as ParkedDrawing | null),
      save: () => ({ drawings: useDrawing.getState().sheets }),
      open: ({ drawings, projection }) => drawingActions.loadDrawings(drawings, projection),
    },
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
      'drawing.print': () => printSheet(drawingActions.files()),
      'drawing.exportPdf': report(() => exportPdfFile(drawingActions.files())),
      'drawing.exportDxf': report(() => exportDxfFile(drawingActions.files())),
      'drawing.exportSvg': report(() => exportSvgFile(drawingActions.files())),
      // The flat pattern's DXF belongs with the drawing writers; its button is the sheet-metal tab's.
      'sheet.exportDxf': report(exportFlatDxf),
    },
  });
}
