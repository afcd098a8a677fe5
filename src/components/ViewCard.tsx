// The 3D view's card: the viewport with the sketch's drive panel, and the sketch's marking menu on a right click.
import type { SketchToolId } from '../sketch/toolIds';
import { useCallback, useRef, useState } from 'react';
import { useStore } from '../model/store';
import { commandOf, environment } from '../environments/registry';
import { MarkingMenu } from './ui/MarkingMenu';
import { sketchMenu, type SketchMenuActions } from '../viewport/sketch/sketchMenu';
import { commandOr } from './ui/commands';
import { Viewport } from '../viewport/Viewport';
import { isClick } from '../viewport/rules/wiring';
import { SketchDrivePanel } from '../viewport/sketch/SketchDrivePanel';

/** The sketch editor's menu actions; until it registers them they clear the tool or say what is missing. */
function sketchEditor(): SketchMenuActions {
  const select = () => useStore.getState().setSketchTool('select');
  return {
    ok: commandOf('sketch.ok') ?? select,
    cancel: commandOf('sketch.cancel') ?? select,
    idle: () => environment('sketch')?.state?.idle ?? true,
    autoConstrain: commandOr('sketch.autoConstrain', 'Auto Constrain'),
    driveDimension: commandOr('sketch.drive', 'Drive Dimension'),
    editDimension: commandOr('sketch.editDimension', 'Edit Dimension'),
    deleteConstraintsOfSelection: commandOr('sketch.deleteConstraints', 'Delete Constraints'),
    deleteSelection: commandOr('sketch.delete', 'Delete'),
  };
}

/** The dimension whose label lies under a client point (a dimension's label carries its id). */
function dimensionAt(x: number, y: number): string | null {
  const under = document.elementsFromPoint?.(x, y) ?? [];
  const label = under.find((el) => el instanceof HTMLElement && el.matches('.sk-label.dim:not(.placing)'));
  return (label as HTMLElement | undefined)?.dataset.key ?? null;
}

export function ViewCard() {
  const [menu, setMenu] = useState<{ x: number; y: number; dim: string | null } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const last = useRef<SketchToolId>('select');
  const rightPress = useRef<{ x: number; y: number } | null>(null);
  const tool = useStore((s) => (s.mode === 'sketch' ? s.sketchTool : null));
  if (tool && tool !== 'select') last.current = tool;
  let content = null;
  if (menu && tool != null) {
    const editor = sketchEditor();
    const s = useStore.getState();
    const m = sketchMenu(
      editor,
      { busy: !editor.idle(), hasSel: s.sketchSel.length > 0, dim: menu.dim },
      last.current,
      (what) => commandOr('sketch.format', what === 'construction' ? 'Construction' : 'Centerline')(what),
    );
    content = (
      <MarkingMenu x={menu.x} y={menu.y} radial={m.radial} list={m.list} listTitle="More" onClose={closeMenu} />
    );
  }
  return (
    <div
      className="card view-card"
      data-view="3d"
      onContextMenu={(e) => e.preventDefault()}
      // the sketch's menu opens when a right click is released (some systems send the context menu event at the
      // press), so a right drag orbits the view without it
      onPointerDownCapture={(e) => {
        if (e.button === 2) rightPress.current = { x: e.clientX, y: e.clientY };
      }}
      onPointerUpCapture={(e) => {
        const at = rightPress.current;
        if (e.button !== 2 || !at) return;
        rightPress.current = null;
        const info = { button: 2, alt: e.altKey, navMode: false, sketchTool: null };
        if (useStore.getState().mode === 'sketch' && isClick(info, e.button, e.clientX - at.x, e.clientY - at.y))
          setMenu({ x: e.clientX, y: e.clientY, dim: dimensionAt(e.clientX, e.clientY) });
      }}
    >
      <Viewport />
      <SketchDrivePanel />
      {content}
    </div>
  );
}
