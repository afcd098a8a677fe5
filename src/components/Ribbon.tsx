// The ribbon: File menu, workspace switch, tabs that follow the environment, and panels of buttons.
import { useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import { useStore, type Env } from '../model/store';
import { Icon } from './ui/Icons';
import type { Btn, Column, Panel } from '../environments/ribbon';
import { commandOr } from './ui/commands';
import { shellState, useEnvironments } from '../environments/registry';
import { followTab, isContextual, ribbonPanels, tabLabel, visibleTabs, type Tab, type TabState } from './ribbonTabs';
import { useToolTip } from './ToolTip';
import { keyText } from './ui/shortcutText';
import { usePressOutside } from './ui/PopupMenu';
import { ScrollCue, useScrollRow } from './ui/ScrollCue';

function RibbonButton({ b, size }: { b: Btn; size: 'large' | 'small' | 'icon' }) {
  const [menuAt, setMenuAt] = useState<{ left: number; top: number } | null>(null);
  const tip = useToolTip(b, b.disabled === true || menuAt != null);
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const refs = useRef([root, menu]).current;
  usePressOutside(menuAt != null, refs, () => setMenuAt(null));
  const cls = size === 'large' ? 'rb-large' : 'rb-small';
  const main = (
    <button
      className={`${cls}${b.active ? ' rb-active' : ''}`}
      disabled={b.disabled}
      onClick={() => b.run?.()}
      aria-label={b.label}
      data-label={b.label}
      {...tip.handlers}
      onMouseDown={(e) => {
        // a pressed button takes no focus: its focus ring would outlast the command it started
        e.preventDefault();
        tip.handlers.onMouseDown();
      }}
    >
      <Icon name={b.icon} size={size === 'large' ? 26 : 16} />
      {size === 'icon' ? null : <span>{b.label}</span>}
    </button>
  );
  if (!b.menu)
    return (
      <>
        {main}
        {tip.card}
      </>
    );
  const openMenu = () => {
    tip.close();
    const r = root.current!.getBoundingClientRect();
    setMenuAt(menuAt ? null : { left: r.left, top: r.bottom + 2 });
  };
  return (
    <div className={`rb-split${size === 'large' ? '' : ' small'}`} ref={root}>
      {main}
      <button className="rb-more" aria-label={`${b.label} options`} onClick={openMenu} disabled={b.disabled}>
        ▾
      </button>
      {tip.card}
      {menuAt
        ? createPortal(
            <div className="menu" ref={menu} style={menuAt} role="menu">
              <div className="menu-title section-title">{`${b.label} options`}</div>
              {b.menu.map((v) => (
                <button
                  key={v.label}
                  className="menu-item"
                  role="menuitem"
                  onClick={() => {
                    setMenuAt(null);
                    v.run?.();
                  }}
                >
                  <Icon name={v.icon} size={16} />
                  {v.label}
                </button>
              ))}
            </div>,
            document.body,
          )
        : null}
    </div>
  );
}

function PanelView({ panel }: { panel: Panel }) {
  let body: ReactNode;
  if (panel.grid) {
    const buttons = panel.cols.flatMap((c) => (Array.isArray(c) ? c : [c]));
    body = (
      <div className="rb-grid" style={{ gridTemplateColumns: `repeat(${panel.grid}, auto)` }}>
        {buttons.map((b) => (
          <RibbonButton key={b.label} b={b} size="icon" />
        ))}
      </div>
    );
  } else {
    body = panel.cols.map((c: Column, i) =>
      Array.isArray(c) ? (
        <div className="rb-stack" key={i}>
          {c.map((b) => (
            <RibbonButton key={b.label} b={b} size="small" />
          ))}
        </div>
      ) : (
        <RibbonButton key={c.label} b={c} size="large" />
      ),
    );
  }
  return (
    <div className="panel" data-panel={panel.title}>
      <div className="panel-cols">{body}</div>
      <div className="panel-title">{panel.title}</div>
    </div>
  );
}

interface MenuEntry {
  label: string;
  key?: string;
  note?: string;
  run: () => void;
}

function fileMenu(): MenuEntry[][] {
  const S = useStore.getState;
  return [
    [
      { label: 'New', key: '⌘N', run: commandOr('file.new', 'New') },
      { label: 'Open…', key: '⌘O', run: commandOr('file.open', 'Open') },
      { label: 'Save', key: '⌘S', run: commandOr('file.save', 'Save') },
      { label: 'Save As…', key: '⇧⌘S', run: commandOr('file.saveAs', 'Save As') },
    ],
    [
      { label: 'Import STEP…', run: commandOr('file.importStep', 'Import STEP') },
      {
        label: 'Import Mesh (STL/OBJ/PLY)…',
        run: () => {
          if (S().env !== 'mesh') S().setEnv('mesh');
          commandOr('mesh.import', 'Import Mesh')();
        },
      },
    ],
    [
      {
        label: 'Export STEP…',
        note: 'Best for other CAD systems: exact solids with names and colours',
        run: () => commandOr('file.export', 'Export STEP')('step'),
      },
      {
        label: 'Export IGES…',
        note: 'Older format - only if asked for it; may open as surfaces',
        run: () => commandOr('file.export', 'Export IGES')('iges'),
      },
      {
        label: 'Export STL…',
        note: 'Triangle mesh for 3D printing - not editable as CAD',
        run: () => commandOr('file.export', 'Export STL')('stl'),
      },
    ],
    [
      { label: 'New Drawing', run: () => S().setEnv('drawing') },
      { label: 'Save Render Image…', run: commandOr('file.saveImage', 'Save Render Image') },
    ],
    [
      { label: 'Options…', run: () => useStore.getState().setDialog('options') },
      { label: 'Check for Updates…', run: commandOr('update.check', 'Check for Updates') },
    ],
  ];
}

export const WORKSPACES: { env: Env; icon: string; label: string; desc: string }[] = [
  { env: 'model', icon: 'cube', label: 'Design', desc: 'Sketches, solids and features' },
  { env: 'sheet', icon: 'sheet', label: 'Sheet Metal', desc: 'Flanges, bends and the flat pattern' },
  { env: 'render', icon: 'render', label: 'Render', desc: 'Materials, lighting and photo-real images' },
  { env: 'drawing', icon: 'drawing', label: 'Drawing', desc: '2D drawings with views and dimensions' },
  { env: 'mesh', icon: 'mesh', label: 'Mesh / Scan', desc: 'Import, repair and fit scanned meshes' },
];

export function workspaceLabel(env: Env | undefined): string {
  return (WORKSPACES.find((w) => w.env === env) ?? WORKSPACES[0]).label;
}

/** What of the ribbon may be hidden at its edges rather than show cut: the buttons and the panels' titles. */
const RIBBON_ITEMS = '.rb-large, .rb-small, .rb-more, .panel-title';

function useTabState(): TabState {
  const mode = useStore((s) => s.mode);
  const envs = useEnvironments((e) => e.envs);
  return shellState({ mode }, envs);
}

/** Two shell states route alike: sketching or not, and the same state of every environment. */
function sameState(a: TabState, b: TabState): boolean {
  const ids = new Set([...Object.keys(a.states), ...Object.keys(b.states)]) as Set<keyof TabState['states']>;
  return a.sketching === b.sketching && [...ids].every((id) => a.states[id] === b.states[id]);
}

export function Ribbon() {
  const state = useTabState();
  const [tab, setTab] = useState<Tab>(() => followTab(state, state, 'model'));
  const prev = useRef(state);
  const [open, setOpen] = useState<null | 'file' | 'workspace'>(null);
  const fileBtn = useRef<HTMLButtonElement>(null);
  const wsBtn = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const refs = useRef([fileBtn, wsBtn, menuRef]).current;
  usePressOutside(open != null, refs, () => setOpen(null));
  // too narrow a window scrolls the panels: a cue shows there is more, and no label shows cut at an edge
  const body = useRef<HTMLDivElement>(null);
  const row = useScrollRow(body, RIBBON_ITEMS, '.panel');

  const p = prev.current;
  if (!sameState(p, state)) {
    prev.current = state;
    const next = followTab(p, state, tab);
    if (next !== tab) setTab(next);
  }
  const tabs = visibleTabs(state);
  const shown = tabs.includes(tab) ? tab : tabs[0];
  // the fields the buttons' states read; the buttons' actions read the store when they run
  useStore(
    useShallow((st) => [
      st.command,
      st.mode,
      st.sketchTool,
      st.pickingSketchPlane,
      st.options,
      st.measure,
      st.panel,
      st.analysis,
      st.view,
      st.showOriginPlanes,
      st.showFlat,
      st.render,
      st.env,
      st.sketchSel.length,
    ]),
  );
  // environments that arrive, go or change their state redraw the buttons too (useTabState reads them)
  const panels = shown ? ribbonPanels(shown, useStore.getState()) : [];

  const anchor = (el: HTMLElement | null) => {
    const r = el?.getBoundingClientRect();
    return r ? { left: r.left, top: r.bottom + 2 } : { left: 0, top: 0 };
  };

  return (
    <div className="ribbon" onContextMenu={(e) => e.preventDefault()}>
      <div className="ribbon-tabs" role="tablist">
        <button ref={fileBtn} className="ribbon-tab file" onClick={() => setOpen(open === 'file' ? null : 'file')}>
          File
        </button>
        <button
          ref={wsBtn}
          className="ws-switch"
          title="Change workspace"
          onClick={() => setOpen(open === 'workspace' ? null : 'workspace')}
        >
          {`${workspaceLabel(state.states.model?.workspace).toUpperCase()} ▾`}
        </button>
        {tabs.map((t) => (
          <button
            key={t}
            role="tab"
            aria-selected={t === shown}
            className={`ribbon-tab${t === shown ? ' active' : ''}${isContextual(t, state) ? ' contextual' : ''}`}
            onClick={() => setTab(t)}
          >
            {tabLabel(t)}
          </button>
        ))}
      </div>
      <div className="ribbon-body" data-tab={shown} ref={body}>
        <ScrollCue row={row} side="before" what="tools" />
        {panels.map((panel) => (
          <PanelView key={panel.title} panel={panel} />
        ))}
        <ScrollCue row={row} side="after" what="tools" />
      </div>
      {open === 'file'
        ? createPortal(
            <div className="menu file" ref={menuRef} style={anchor(fileBtn.current)} role="menu">
              {fileMenu().map((group, gi) => (
                <div key={gi}>
                  {gi > 0 ? <div className="menu-sep" /> : null}
                  {group.map((m) => (
                    <button
                      key={m.label}
                      className="menu-item"
                      role="menuitem"
                      onClick={() => {
                        setOpen(null);
                        m.run();
                      }}
                    >
                      <span>
                        {m.label}
                        {m.note ? <span className="note">{m.note}</span> : null}
                      </span>
                      {m.key ? <span className="key">{keyText(m.key)}</span> : null}
                    </button>
                  ))}
                </div>
              ))}
            </div>,
            document.body,
          )
        : null}
      {open === 'workspace'
        ? createPortal(
            <div className="menu workspace" ref={menuRef} style={anchor(wsBtn.current)} role="menu">
              {WORKSPACES.map((w) => (
                <button
                  key={w.env}
                  className={`menu-item${workspaceLabel(state.states.model?.workspace) === w.label ? ' current' : ''}`}
                  role="menuitemradio"
                  aria-checked={workspaceLabel(state.states.model?.workspace) === w.label}
                  onClick={() => {
                    setOpen(null);
                    useStore.getState().setEnv(w.env);
                  }}
                >
                  <Icon name={w.icon} />
                  <span>
                    {w.label.toUpperCase()}
                    <span className="desc">{w.desc}</span>
                  </span>
                </button>
              ))}
            </div>,
            document.body,
          )
        : null}
    </div>
  );
}
