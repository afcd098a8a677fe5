// The top bar: logo and name, file buttons, undo and redo, document tabs, the kernel status and help.
import { useEffect, useRef } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useStore } from '../model/store';
import { hasKernel } from '../kernel/api';
import { Icon } from './ui/Icons';
import { activeHistory } from './history';
import { statusPill } from './statusPill';
import { useHostLink } from './HostBanner';
import { commandOf, useEnvironments } from '../environments/registry';
import { useShellUi } from './shellUi';
import { commandOr } from './ui/commands';
import { keyText } from './ui/shortcutText';
import { ScrollCue, useScrollRow } from './ui/ScrollCue';

export function TopBar() {
  useStore(
    useShallow((st) => [
      st.past,
      st.future,
      st.skPast,
      st.skFuture,
      st.command,
      st.mode,
      st.env,
      st.rebuilding,
      st.docName,
      st.dirty,
    ]),
  );
  const envs = useEnvironments((e) => e.envs);
  const s = useStore.getState();
  const ui = useShellUi();
  const history = activeHistory(s, envs);
  const link = useHostLink();
  const pill = statusPill(hasKernel(), s, link);
  const tabs = envs.files?.state?.tabs;
  const docs = tabs ?? [{ id: 'current', name: s.docName, dirty: s.dirty, active: true }];
  const row = useRef<HTMLDivElement>(null);
  // with more tabs than fit, the row scrolls: cues show there are more, and a tab shows whole or not at all
  const scroll = useScrollRow(row, '.doc-tab', '.doc-tab');
  const { reveal } = scroll;
  const active = docs.find((d) => d.active)?.id;
  useEffect(() => {
    // the chosen tab comes into view, also when the window narrows or the tab itself widens (its name or the
    // unsaved mark arriving after it opened), else it would stay hidden as cut; only the row scrolls: scrolling
    // the tab into view would scroll every box around it too, the window's own layout included
    const el = row.current;
    const tab = el?.querySelector<HTMLElement>('.doc-tab.active');
    const show = () => {
      if (tab) reveal(tab);
    };
    show();
    if (!el || typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(show);
    watch.observe(el);
    if (tab) watch.observe(tab);
    return () => watch.disconnect();
  }, [active, docs.length, reveal]);
  return (
    <header className="topbar" onContextMenu={(e) => e.preventDefault()}>
      <img className="logo" src="tavisk-logo.png" alt="" />
      <span className="brand">Korvel</span>
      <button
        className="icon-btn"
        title={keyText('New (⌘N)')}
        onClick={commandOf('file.new') ?? (() => ui.set({ newDialog: true }))}
      >
        <Icon name="new" />
      </button>
      <button className="icon-btn" title={keyText('Open (⌘O)')} onClick={commandOr('file.open', 'Open')}>
        <Icon name="open" />
      </button>
      <button className="icon-btn" title={keyText('Save (⌘S)')} onClick={commandOr('file.save', 'Save')}>
        <Icon name="save" />
      </button>
      <button className="icon-btn" title={keyText('Undo (⌘Z)')} disabled={!history.canUndo} onClick={history.undo}>
        <Icon name="undo" />
      </button>
      <button className="icon-btn" title={keyText('Redo (⇧⌘Z)')} disabled={!history.canRedo} onClick={history.redo}>
        <Icon name="redo" />
      </button>
      <div className="tabs" ref={row}>
        <ScrollCue row={scroll} side="before" what="documents" />
        {docs.map((d) => (
          <div
            key={d.id}
            className={`doc-tab${d.active ? ' active' : ''}`}
            title={d.name}
            onClick={() => commandOf('docs.switchTo')?.(d.id)}
          >
            <Icon name="cube" size={14} />
            <span className="name">{d.name}</span>
            {d.dirty ? <span>●</span> : null}
            {tabs ? (
              <button
                className="icon-btn close"
                title="Close"
                onClick={(e) => {
                  e.stopPropagation();
                  commandOf('docs.close')?.(d.id);
                }}
              >
                <Icon name="x" size={12} />
              </button>
            ) : null}
          </div>
        ))}
        <ScrollCue row={scroll} side="after" what="documents" />
        <button
          className="icon-btn"
          data-edge="end"
          title={keyText('New design (⌘N)')}
          onClick={() => ui.set({ newDialog: true })}
        >
          <Icon name="plus" size={16} />
        </button>
      </div>
      <span className={`pill ${pill.level}`} data-status={pill.level}>
        {pill.text}
      </span>
      <button className="icon-btn" title="Help & shortcuts" onClick={() => ui.set({ help: true })}>
        <Icon name="help" />
      </button>
    </header>
  );
}
