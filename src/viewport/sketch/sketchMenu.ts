// The sketch's marking menu contents.
import { useStore } from '../../model/store';
import type { MenuItem, Radial } from '../../components/ui/MarkingMenu';
import { toolLabel } from './tools';
import type { SketchToolId } from '../../sketch/toolIds';

const S = useStore.getState;

/** "Object Snaps" is checked only when endpoint, mid and intersection snapping are all on. */
export function objectSnapsOn(snap: { endpoint: boolean; mid: boolean; int: boolean }): boolean {
  return snap.endpoint && snap.mid && snap.int;
}

function toggleObjectSnaps(): void {
  const snap = S().options.snap;
  const on = !objectSnapsOn(snap);
  S().setOptions({ snap: { ...snap, endpoint: on, mid: on, int: on, quad: on } });
}

function toggleSnap(key: 'ortho' | 'grid'): void {
  const snap = S().options.snap;
  S().setOptions({ snap: { ...snap, [key]: !snap[key] } });
}

/** Runs a selection action, or asks for a selection first. */
function onSelection(hasSel: boolean, run: () => void): () => void {
  return () => {
    if (!hasSel) S().toast('Select sketch geometry first', 'error');
    else run();
  };
}

/** The open sketch editor's actions that the marking menu calls. */
export interface SketchMenuActions {
  ok(): void;
  cancel(): void;
  /** True while the editor holds no tool state. */
  idle(): boolean;
  autoConstrain(): void;
  driveDimension(id?: string): void;
  editDimension(id: string): void;
  deleteConstraintsOfSelection(): void;
  deleteSelection(): void;
}

export interface SketchMenu {
  radial: Partial<Record<Radial, MenuItem>>;
  list: MenuItem[];
}

/**
 * The marking menu of an open sketch. `busy`: the editor holds tool state; `hasSel`: sketch geometry
 * is selected; `dim`: the id of the dimension under the pointer.
 */
export function sketchMenu(
  editor: SketchMenuActions,
  state: { busy: boolean; hasSel: boolean; dim?: string | null },
  lastTool: SketchToolId,
  format: (what: 'construction' | 'centerline') => void,
): SketchMenu {
  const s = S();
  const tool = (t: SketchToolId) => () => S().setSketchTool(t);
  const radial: Partial<Record<Radial, MenuItem>> = {
    e: { label: 'OK', icon: 'check', run: () => editor.ok() },
    w: { label: 'Cancel', icon: 'x', run: () => editor.cancel(), disabled: !state.busy && s.sketchTool === 'select' },
    se: { label: 'Finish 2D Sketch', icon: 'exit', run: () => S().finishSketch() },
    ne: { label: 'Dimension', icon: 'dimension', run: tool('dimension') },
  };
  if (lastTool !== 'select') radial.n = { label: `Repeat ${toolLabel(lastTool)}`, run: tool(lastTool) };
  if (state.hasSel) {
    radial.nw = { label: 'Delete', icon: 'trash', run: () => editor.deleteSelection() };
    radial.sw = { label: 'Move / Copy', icon: 'move', run: tool('move') };
  } else {
    radial.nw = { label: 'Line', icon: 'line', run: tool('line') };
    radial.sw = { label: 'Circle', icon: 'circle', run: tool('circle') };
  }
  if (state.dim) {
    const dim = state.dim;
    radial.n = { label: 'Edit Dimension', icon: 'dimension', run: () => editor.editDimension(dim) };
    radial.sw = { label: 'Drive Dimension', icon: 'drive', run: () => editor.driveDimension(dim) };
  }
  const snap = s.options.snap;
  const list: MenuItem[] = [
    { label: 'Construction', run: onSelection(state.hasSel, () => format('construction')), disabled: !state.hasSel },
    { label: 'Centerline', run: onSelection(state.hasSel, () => format('centerline')), disabled: !state.hasSel },
    {
      label: 'Delete Constraints',
      run: onSelection(state.hasSel, () => editor.deleteConstraintsOfSelection()),
      disabled: !state.hasSel,
    },
    { label: 'Fix', run: tool('fix') },
    { label: 'Project Geometry', run: tool('project') },
    { label: '-', run: () => undefined },
    { label: 'Ortho (F8)', check: snap.ortho, run: () => toggleSnap('ortho') },
    { label: 'Snap to Grid (F9)', check: snap.grid, run: () => toggleSnap('grid') },
    { label: 'Object Snaps', check: objectSnapsOn(snap), run: toggleObjectSnaps },
    { label: '-', run: () => undefined },
    { label: 'Look At Sketch', run: () => S().requestView('sketch') },
    { label: 'Zoom All', run: () => S().requestView('fit') },
    { label: 'Finish 2D Sketch', run: () => S().finishSketch() },
  ];
  return { radial, list };
}
