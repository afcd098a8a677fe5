// The right-click marking menu: up to seven radial buttons around the click and an overflow list below.
// Near an edge the whole menu moves inwards and the list opens upwards or scrolls, so every item stays
// within the window.
import { useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Icon } from './Icons';
import { fitShift, placeList, unionBox, type ListPlace } from './menuFit';
import { useDismiss } from './PopupMenu';

export interface MenuItem {
  label: string;
  icon?: string;
  run: () => void;
  check?: boolean;
  disabled?: boolean;
}

export type Radial = 'n' | 'ne' | 'e' | 'se' | 'sw' | 'w' | 'nw';

/** Offsets of the radial slots from the click point, in pixels. */
export const RADIAL_OFFSET: Readonly<Record<Radial, [number, number]>> = {
  n: [0, -88],
  ne: [118, -50],
  e: [128, 0],
  se: [118, 50],
  sw: [-118, 50],
  w: [-128, 0],
  nw: [-118, -50],
};

/** The overflow list's button sits this far below the click. */
export const LIST_OFFSET = 70;

export function MarkingMenu(props: {
  x: number;
  y: number;
  radial: Partial<Record<Radial, MenuItem>>;
  list: MenuItem[];
  listTitle: string;
  onClose: () => void;
}) {
  const { x, y, radial, list, listTitle, onClose } = props;
  const [listOpen, setListOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const listButton = useRef<HTMLButtonElement>(null);
  const listMenu = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState<[number, number]>([0, 0]);
  const [place, setPlace] = useState<ListPlace>({ up: false, maxHeight: null });
  useDismiss(root, onClose);
  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    // The buttons' boxes as they would sit around the click itself, whatever shift is applied now.
    const at = el.getBoundingClientRect();
    const box = unionBox(
      Array.from(el.querySelectorAll('.mm-btn'), (b) => {
        const r = b.getBoundingClientRect();
        return {
          left: r.left - at.left + x,
          top: r.top - at.top + y,
          right: r.right - at.left + x,
          bottom: r.bottom - at.top + y,
        };
      }),
    );
    if (!box) return;
    const next = fitShift(box, window.innerWidth, window.innerHeight);
    setShift((s) => (s[0] === next[0] && s[1] === next[1] ? s : next));
  }, [x, y]);
  useLayoutEffect(() => {
    if (!listOpen || !listButton.current || !listMenu.current) return;
    const margin = 4; // the list's gap to its button
    const next = placeList(
      listButton.current.getBoundingClientRect(),
      listMenu.current.scrollHeight + margin,
      window.innerHeight,
    );
    if (next.maxHeight !== null) next.maxHeight -= margin;
    setPlace((p) => (p.up === next.up && p.maxHeight === next.maxHeight ? p : next));
  }, [listOpen, shift]);
  const choose = (item: MenuItem) => {
    if (item.disabled) return;
    onClose();
    item.run();
  };
  return createPortal(
    <div
      className="mm"
      ref={root}
      style={{ left: x + shift[0], top: y + shift[1] }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="mm-centre" />
      {(Object.keys(RADIAL_OFFSET) as Radial[]).map((slot) => {
        const item = radial[slot];
        if (!item) return null;
        const [dx, dy] = RADIAL_OFFSET[slot];
        const side = dx < 0 ? ' left' : dx === 0 ? ' centre' : '';
        return (
          <button
            key={slot}
            className={`mm-btn${side}`}
            data-slot={slot}
            style={{ left: dx, top: dy }}
            disabled={item.disabled}
            onClick={() => choose(item)}
          >
            {item.icon ? <Icon name={item.icon} size={16} /> : null}
            {item.label}
          </button>
        );
      })}
      {list.length ? (
        <div className="mm-list" style={{ left: 0, top: LIST_OFFSET - 16 }}>
          <button
            ref={listButton}
            className="mm-btn centre"
            style={{ position: 'relative', transform: 'none' }}
            onClick={() => setListOpen(!listOpen)}
          >
            {listTitle} ▾
          </button>
          {listOpen ? (
            <div
              ref={listMenu}
              className={`menu${place.up ? ' up' : ''}`}
              role="menu"
              style={place.maxHeight === null ? undefined : { maxHeight: place.maxHeight, overflowY: 'auto' }}
            >
              {list.map((item, i) =>
                item.label === '-' ? (
                  <div key={i} className="menu-sep" />
                ) : (
                  <button
                    key={i}
                    role="menuitem"
                    className="menu-item"
                    disabled={item.disabled}
                    onClick={() => choose(item)}
                  >
                    <span style={{ width: 14 }}>{item.check ? <Icon name="check" size={14} /> : null}</span>
                    {item.label}
                  </button>
                ),
              )}
            </div>
          ) : null}
        </div>
      ) : null}
    </div>,
    document.body,
  );
}
