// A small context menu at a point: a list of items that closes on choosing, on Escape or on a press outside.
import { useEffect, useRef } from 'react';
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
 * Closes a floating menu on Escape or on a press outside `ref`; presses are listened for from the next
 * moment on, so the click that opened the menu does not close it.
 */
export function useDismiss(ref: React.RefObject<HTMLElement | null>, onClose: () => void): void {
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        e.preventDefault();
        onClose();
      }
    };
    const t = setTimeout(() => window.addEventListener('pointerdown', onDown, true), 0);
    window.addEventListener('keydown', onKey, true);
    return () => {
      clearTimeout(t);
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [ref, onClose]);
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
