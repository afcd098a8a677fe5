// The main window: top bar, ribbon, the three columns (browser, 3D view over the timeline, right panel),
// dialogs and status bar; it starts the long-lived services and owns the global keys.
import { Fragment, useCallback, useEffect, useRef, useState } from 'react';
import { useStore } from './model/store';
import { startRebuilder } from './kernel/rebuilder';
import { loadFont } from './sketch/text';
import { Browser } from './components/Browser';
import { Dialogs } from './components/Dialogs';
import { handleGlobalKey } from './components/keys';
import { NewDesignDialog } from './components/NewDesignDialog';
import { PropertyPanel } from './components/PropertyPanel';
import { Ribbon } from './components/Ribbon';
import { commandOf, environment, useEnvironment, useEnvironments } from './environments/registry';
import { mainColumns } from './components/layout';
import { MarkingMenu } from './components/MarkingMenu';
import { sketchMenu, type SketchMenuActions } from './viewport/sketch/sketchMenu';
import { commandOr } from './components/commands';
import { useShellUi } from './components/shellUi';
import { StatusBar } from './components/StatusBar';
import { useTheme } from './components/theme';
import { Timeline } from './components/Timeline';
import { TopBar } from './components/TopBar';
import { ViewGuard } from './components/ViewGuard';
import { registerFiles } from './components/files';
import { registerDrawingEnvironment } from './drawing/environment';
import { registerUpdater } from './components/Updater';
import { Viewport } from './viewport/Viewport';
import { isClick } from './viewport/rules/wiring';
import { registerEditTools } from './viewport/sketch/editTools';
import { SketchDrivePanel } from './viewport/sketch/SketchDrivePanel';
import type { SketchToolId } from './sketch/toolIds';

/** Text fields keep the web view's own menu (copy, paste) and their typed keys. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

/** F5 and Ctrl+R (or Cmd+R) would reload the page and throw away the open work. */
export function isReloadKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  return e.key === 'F5' || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'r');
}

const store = { get: useStore.getState, set: (patch: object) => useStore.setState(patch) };

function useWindowGuards(): void {
  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      if (!isTextField(e.target)) e.preventDefault();
    };
    const onReload = (e: KeyboardEvent) => {
      if (isReloadKey(e)) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    const onKey = (e: KeyboardEvent) => {
      // an open dialog owns the keyboard: E behind it must not start a command
      if (e.defaultPrevented || document.querySelector('.backdrop')) return;
      if (!commandOf('file.new') && (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'n' && !isTextField(e.target)) {
        e.preventDefault();
        useShellUi.getState().set({ newDialog: true });
        return;
      }
      const tag = (e.target as HTMLElement | null)?.tagName;
      const inField = tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
      if (handleGlobalKey(e, inField, store)) e.preventDefault();
    };
    window.addEventListener('contextmenu', onMenu, true);
    window.addEventListener('keydown', onReload, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('contextmenu', onMenu, true);
      window.removeEventListener('keydown', onReload, true);
      window.removeEventListener('keydown', onKey);
    };
  }, []);
}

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

function ViewCard() {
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

/** The environments' floating views (the update banner), over every layout. */
function Overlays() {
  const envs = useEnvironments((s) => s.envs);
  return (
    <>{Object.values(envs).map((env) => (env?.overlay ? <Fragment key={env.id}>{env.overlay()}</Fragment> : null))}</>
  );
}

export function App() {
  useTheme();
  useWindowGuards();
  useEffect(() => startRebuilder(), []);
  useEffect(() => registerFiles(), []);
  useEffect(() => registerDrawingEnvironment(), []);
  useEffect(() => registerUpdater(), []);
  useEffect(() => registerEditTools(), []);
  useEffect(() => {
    void loadFont();
  }, []);
  const env = useStore((s) => s.env);
  const assembly = useEnvironment('assembly');
  const drawing = useEnvironment('drawing');
  const cols = mainColumns(env, assembly?.state?.top === true);
  return (
    <div className="app">
      <TopBar />
      <Ribbon />
      {cols.drawing ? (
        <main className="main drawing">
          {drawing?.panel?.() ?? <div className="card drawing-area" data-view="drawing" />}
        </main>
      ) : (
        <main className="main">
          {cols.browser === 'assembly' ? assembly?.browser?.() : <Browser />}
          <div className={`centre${cols.timeline ? '' : ' no-timeline'}`}>
            <ViewGuard>
              <ViewCard />
            </ViewGuard>
            {cols.timeline ? <Timeline /> : null}
          </div>
          {cols.right === 'assembly' ? assembly?.panel?.() : <PropertyPanel />}
        </main>
      )}
      <Dialogs />
      <NewDesignDialog />
      <StatusBar />
      <Overlays />
    </div>
  );
}
