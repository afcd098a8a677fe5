// The right-click marking menu: up to seven radial buttons around the click and an overflow list below.
import { useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Icon } from './Icons';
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
  useDismiss(root, onClose);
  const choose = (item: MenuItem) => {
    if (item.disabled) return;
    onClose();
    item.run();
  };
  return createPortal(
    <div className="mm" ref={root} style={{ left: x, top: y }} onContextMenu={(e) => e.preventDefault()}>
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
            className="mm-btn centre"
            style={{ position: 'relative', transform: 'none' }}
            onClick={() => setListOpen(!listOpen)}
          >
            {listTitle} ▾
          </button>
          {listOpen ? (
            <div className="menu" role="menu">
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
