// A small context menu at a point: a list of items that closes on choosing, on Escape or on a press outside.
import { useEffect, useMemo, useRef } from 'react';
import { createPortal } from 'react-dom';

export interface PopupItem {
  label: string;
  run: () => void;
  disabled?: boolean;
  danger?: boolean;
  /** A separator line before it. */
  sep?: boolean;
}

/**
 * While `open`, closes a floating menu on Escape or on a press outside the given elements; presses are
 * listened for from the next moment on, so the press that opened the menu does not close it.
 */
export function usePressOutside(open: boolean, inside: React.RefObject<HTMLElement | null>[], close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (inside.some((r) => r.current?.contains(e.target as Node))) return;
      close();
    };
    // Escape closes the menu and nothing else: the shell's own Escape (leave the command) waits for the next one.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      close();
    };
    const t = setTimeout(() => window.addEventListener('pointerdown', onDown, true), 0);
    window.addEventListener('keydown', onKey, true);
    return () => {
      clearTimeout(t);
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open, close, inside]);
}

/** usePressOutside of a menu that is open while it is shown. */
export function useDismiss(ref: React.RefObject<HTMLElement | null>, onClose: () => void): void {
  const inside = useMemo(() => [ref], [ref]);
  usePressOutside(true, inside, onClose);
}

export function PopupMenu({ x, y, items, onClose }: { x: number; y: number; items: PopupItem[]; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose);
  return createPortal(
    <div className="menu" ref={ref} style={{ left: x, top: y }} role="menu" onContextMenu={(e) => e.preventDefault()}>
      {items.map((it) => [
        it.sep ? <div key={`${it.label}-sep`} className="menu-sep" role="separator" /> : null,
        <button
          key={it.label}
          role="menuitem"
          className={`menu-item${it.danger ? ' danger' : ''}`}
          disabled={it.disabled}
          onClick={() => {
            onClose();
            it.run();
          }}
        >
          {it.label}
        </button>,
      ])}
    </div>,
    document.body,
  );
}
