// Tool-tip cards of the ribbon: after a short hover, the tool's name, key, texts and pictures.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Icon } from './ui/Icons';
import { tipKindOf, tipPicture } from './tipImages';
import { toolInfoOf } from './toolInfo';

export const TIP_DELAY_MS = 550;
export const TIP_WIDTH = 400;

export interface TipSubject {
  icon: string;
  label: string;
  key?: string;
  img?: string;
}

/** The card's left and top for a button's rectangle, kept 8 px inside the window. */
export function tipPosition(
  rect: { left: number; bottom: number },
  windowWidth: number,
): { left: number; top: number } {
  const left = Math.max(8, Math.min(rect.left, windowWidth - TIP_WIDTH - 8));
  return { left, top: rect.bottom + 6 };
}

/** One picture place; a missing file leaves the place empty rather than showing a broken image. */
function TipPicture({ src, caption }: { src: string; caption: string }) {
  const [missing, setMissing] = useState(false);
  return (
    <div className="tip-pic">
      <div className="tip-frame">{missing ? null : <img src={src} alt="" onError={() => setMissing(true)} />}</div>
      <div className="tip-cap">{caption}</div>
    </div>
  );
}

export function ToolTipCard({ subject, at }: { subject: TipSubject; at: { left: number; top: number } }) {
  const info = toolInfoOf(subject.img);
  const kind = tipKindOf(subject.img);
  return (
    <div className="tip-card" role="tooltip" style={{ left: at.left, top: at.top }} data-tip={subject.img ?? ''}>
      <div className="tip-head">
        <Icon name={subject.icon} />
        <span>{subject.label}</span>
        {subject.key ? <span className="key">{subject.key}</span> : null}
      </div>
      {info ? <div className="tip-what">{info.what}</div> : null}
      {info?.how ? <div className="tip-how">{info.how}</div> : null}
      {kind && subject.img ? (
        <div className="tip-pics">
          {kind === 'ab' ? (
            <>
              <TipPicture src={tipPicture(subject.img, 'a')} caption="Before" />
              <span className="tip-arrow">→</span>
            </>
          ) : null}
          <TipPicture src={tipPicture(subject.img, 'b')} caption="After" />
        </div>
      ) : null}
    </div>
  );
}

/**
 * Hover handlers for a button and the card they open; no card while disabled. A card never outlives its
 * button's hover: besides the button's own leave, it closes when the button goes (unmount, tab change), on a
 * press or key anywhere, when the pointer moves off the button without a leave event (the button moved or was
 * covered) and when the pointer or the focus leaves the window.
 */
export function useToolTip(
  info: TipSubject,
  disabled = false,
): {
  handlers: {
    onMouseEnter: (e: React.MouseEvent<HTMLElement>) => void;
    onMouseMove: (e: React.MouseEvent<HTMLElement>) => void;
    onMouseLeave: () => void;
    onMouseDown: () => void;
  };
  card: ReactNode;
  close: () => void;
} {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  const [hovered, setHovered] = useState<HTMLElement | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  /** Entered and not closed since: a move over the button may start the delay. */
  const entered = useRef(false);
  const close = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    entered.current = false;
    setAt(null);
    setHovered(null);
  }, []);
  useEffect(() => close, [close]);
  useEffect(() => {
    if (disabled) close();
  }, [disabled, close]);
  useEffect(() => {
    if (!hovered) return;
    const onMove = (e: PointerEvent | MouseEvent) => {
      if (!(e.target instanceof Node) || !hovered.contains(e.target)) close();
    };
    const onOut = (e: MouseEvent) => {
      if (e.relatedTarget == null) close();
    };
    const onVisibility = () => {
      if (document.hidden) close();
    };
    const listeners: [EventTarget, string, (e: never) => void, boolean][] = [
      [window, 'pointerdown', close, true],
      [window, 'keydown', close, true],
      [window, 'pointermove', onMove, true],
      [window, 'mousemove', onMove, true],
      [window, 'wheel', close, true],
      [window, 'blur', close, false],
      [document, 'mouseout', onOut, true],
      [document, 'visibilitychange', onVisibility, false],
    ];
    for (const [t, type, fn, capture] of listeners) t.addEventListener(type, fn as EventListener, capture);
    return () => {
      for (const [t, type, fn, capture] of listeners) t.removeEventListener(type, fn as EventListener, capture);
    };
  }, [hovered, close]);
  // the delay starts with the pointer moving over the button: a button that comes to lie under a resting
  // pointer (a ribbon whose tab or environment changed) is not hovered by the user, and opens no card
  const onMouseEnter = (e: React.MouseEvent<HTMLElement>) => {
    if (disabled) return;
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    entered.current = true;
    setHovered(e.currentTarget);
  };
  const onMouseMove = (e: React.MouseEvent<HTMLElement>) => {
    if (disabled || !entered.current || timer.current || at) return;
    const el = e.currentTarget;
    timer.current = setTimeout(() => {
      timer.current = null;
      // a button taken out of the page while the delay ran opens nothing
      if (!el.isConnected) return close();
      setAt(tipPosition(el.getBoundingClientRect(), window.innerWidth));
    }, TIP_DELAY_MS);
  };
  const card = at && !disabled ? createPortal(<ToolTipCard subject={info} at={at} />, document.body) : null;
  return { handlers: { onMouseEnter, onMouseMove, onMouseLeave: close, onMouseDown: close }, card, close };
}
