// The timeline under the 3D view: features left to right, a draggable rollback marker and step buttons.
import { useCallback, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useStore } from '../model/store';
import { editFeature } from './ui/commands';
import { Icon } from './ui/Icons';
import { PopupMenu, type PopupItem } from './ui/PopupMenu';
import {
  FEATURE_ICON,
  gapAt,
  isBusy,
  rowState,
  setPosition,
  shownPosition,
  stripKind,
  timelineTip,
  toggleFeatureSel,
  treeFields,
} from './featureTree';

export function Timeline() {
  const s = useStore(useShallow(treeFields));
  const [drag, setDrag] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; id: string; index: number } | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const busy = isBusy(s);
  const n = s.features.length;
  const pos = shownPosition(s, drag);
  const S = useStore.getState;
  const go = (m: number) => setPosition(S(), m);

  const centres = () =>
    [...(strip.current?.querySelectorAll<HTMLElement>('.tl-feat') ?? [])].map((el) => {
      const r = el.getBoundingClientRect();
      return r.left + r.width / 2;
    });

  const onMarkerDown = (e: React.PointerEvent) => {
    if (busy) return;
    e.preventDefault();
    const el = e.currentTarget as HTMLElement;
    el.setPointerCapture?.(e.pointerId);
    const mid = centres();
    setDrag(gapAt(e.clientX, mid));
    const move = (ev: PointerEvent) => setDrag(gapAt(ev.clientX, mid));
    const up = (ev: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      setDrag(null);
      go(gapAt(ev.clientX, mid));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const menuItems = (id: string, index: number): PopupItem[] => {
    const f = S().features.find((x) => x.id === id);
    return [
      { label: 'Edit Feature', run: () => editFeature(id) },
      { label: 'Roll History Marker Here', run: () => go(index), disabled: busy },
      { label: f?.suppressed ? 'Unsuppress' : 'Suppress', run: () => S().toggleSuppress(id) },
      { label: 'Delete', run: () => S().deleteFeature(id), danger: true },
    ];
  };

  const marker = (
    <div
      key="marker"
      className={`tl-marker${busy ? ' busy' : ''}`}
      title="Drag to roll back the history"
      onPointerDown={onMarkerDown}
      data-pos={pos}
    />
  );
  const items: React.ReactNode[] = [];
  s.features.forEach((f, i) => {
    if (i === pos) items.push(marker);
    const row = rowState({ ...s, marker: drag ?? s.marker }, i);
    const cls = [
      'tl-feat',
      stripKind(f.type),
      row.rolled && 'rolled',
      row.suppressed && 'suppressed',
      row.failed && 'failed',
      row.editing && 'editing',
      row.selected && 'selected',
    ]
      .filter(Boolean)
      .join(' ');
    items.push(
      <button
        key={f.id}
        className={cls}
        title={timelineTip(f, row)}
        data-id={f.id}
        onClick={() => toggleFeatureSel(S(), f.id)}
        onDoubleClick={() => {
          if (!rowState(S(), i).rolled) editFeature(f.id);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          setMenu({ x: e.clientX, y: e.clientY - 150, id: f.id, index: i });
        }}
      >
        <Icon name={FEATURE_ICON[f.type]} size={18} />
      </button>,
    );
  });
  if (pos >= n) items.push(marker);

  return (
    <div className="card timeline" onContextMenu={(e) => e.preventDefault()}>
      <div className="tl-controls">
        <button className="icon-btn" title="Beginning" disabled={busy} onClick={() => go(0)}>
          <Icon name="first" size={16} />
        </button>
        <button
          className="icon-btn"
          title="Step back"
          disabled={busy}
          onClick={() => go(Math.max(0, (S().marker ?? n) - 1))}
        >
          <Icon name="prev" size={16} />
        </button>
        <button className="icon-btn" title="Step forward" disabled={busy} onClick={() => go((S().marker ?? n) + 1)}>
          <Icon name="next" size={16} />
        </button>
        <button className="icon-btn" title="End" disabled={busy} onClick={() => go(n)}>
          <Icon name="last" size={16} />
        </button>
      </div>
      <div className="tl-strip" ref={strip}>
        {n === 0 ? <span className="tl-empty">Timeline · features appear here as you model</span> : items}
      </div>
      {menu ? (
        <PopupMenu x={menu.x} y={Math.max(8, menu.y)} items={menuItems(menu.id, menu.index)} onClose={closeMenu} />
      ) : null}
    </div>
  );
}
