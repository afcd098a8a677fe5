// The flat-pattern overlay of the sheet-metal environment, and the flat pattern's DXF export.
import { hasKernel } from '../../kernel/api';
import { chooseExport } from '../../components/documentWrite';
import { useStore } from '../../model/store';
import { fmtLen, fmtLenFixed, unitLabel } from '../../model/units';
import { Icon } from '../../components/ui/Icons';
import { saveDxf } from '../saveFile';
import { flatBounds, flatDrawing, flatPatternDxf, noteSize } from './pattern';
import { errorText } from '../../lib/errors';
import { liveView } from '../../environments/registry';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

/** The DXF text of the latest rebuild's flat pattern, or null when the part has none. */
export function flatDxf(): string | null {
  const flat = useStore.getState().result?.flat;
  return flat ? flatPatternDxf(flat) : null;
}

/** Asks for a file name and writes the flat pattern's DXF there. */
export async function exportFlatDxf(): Promise<void> {
  const s = useStore.getState();
  const text = flatDxf();
  if (text === null) {
    s.toast('No flat pattern - this part has no sheet metal features', 'error');
    return;
  }
  if (!hasKernel()) {
    s.toast('Saving needs the desktop app', 'error');
    return;
  }
  const target = await chooseExport({
    defaultPath: `${s.docName}-flat.dxf`,
    filters: [{ name: 'DXF', extensions: ['dxf'] }],
  });
  if (!target) return;
  await saveDxf(target.path, text);
  target.written();
  useStore.getState().toast('Flat pattern DXF saved', 'info');
}

function runExport(): void {
  exportFlatDxf().catch((err: unknown) => useStore.getState().toast(`Export failed: ${errorText(err)}`, 'error'));
}

/**
 * The panel's frame over the 3D view. The view keeps its centre, and fits the model, in the part above the
 * panel while it is open: a panel over the lower half would otherwise hide the part it unfolds.
 */
function CoveringPanel({ children }: { children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    const view = el?.parentElement;
    if (!el || !view) return;
    const cover = () =>
      liveView('scene')?.camera.coverBottom(view.getBoundingClientRect().bottom - el.getBoundingClientRect().top);
    cover();
    useStore.getState().requestView('fit');
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(cover);
    watch?.observe(el);
    watch?.observe(view);
    return () => {
      watch?.disconnect();
      liveView('scene')?.camera.coverBottom(0);
    };
  }, []);
  return (
    <div className="flat-panel" data-testid="flat-panel" ref={ref}>
      {children}
    </div>
  );
}

/** The drawing's size on screen, in pixels, kept up to date while it is shown; null until it is laid out. */
function useShownSize(): [(el: SVGSVGElement | null) => void, { width: number; height: number } | null] {
  const [el, setEl] = useState<SVGSVGElement | null>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      setSize((now) =>
        now && now.width === r.width && now.height === r.height ? now : { width: r.width, height: r.height },
      );
    };
    measure();
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    watch?.observe(el);
    return () => watch?.disconnect();
  }, [el]);
  return [setEl, size];
}

export function FlatPatternPanel() {
  const show = useStore((s) => s.showFlat);
  const flat = useStore((s) => s.result?.flat);
  const flatError = useStore((s) => s.result?.flatError);
  const unit = useStore((s) => s.units);
  const [drawingRef, shown] = useShownSize();
  if (!show) return null;
  const close = (
    <button className="btn flat-close" title="Close" onClick={() => useStore.getState().setShowFlat(false)}>
      <Icon name="x" size={12} />
    </button>
  );
  if (!flat) {
    return (
      <CoveringPanel>
        <div className="flat-head">
          <span>FLAT PATTERN</span>
          {close}
        </div>
        <div className="flat-empty">
          {flatError
            ? `The flat pattern could not be made: ${flatError}`
            : 'Create a sheet metal Face or Contour Flange first.'}
        </div>
      </CoveringPanel>
    );
  }
  const b = flatBounds(flat);
  const n = flat.bends.length;
  const size = b ? `${fmtLenFixed(b.w, 2, unit)} × ${fmtLenFixed(b.h, 2, unit)} ${unitLabel(unit)} · ` : '';
  const title = `FLAT PATTERN · ${size}t ${fmtLen(flat.thickness, unit)} · ${n} bend${n === 1 ? '' : 's'}`;
  const d = flatDrawing(flat);
  const notes = d ? noteSize(d, shown) : 0;
  return (
    <CoveringPanel>
      <div className="flat-head">
        <span>{title}</span>
        <button className="btn" title="Export DXF" onClick={runExport}>
          <Icon name="exportDxf" size={12} />
        </button>
        {close}
      </div>
      {d ? (
        <svg className="flat-drawing" ref={drawingRef} viewBox={d.viewBox} preserveAspectRatio="xMidYMid meet">
          {d.outline.map((pts, i) => (
            <polyline key={`o${i}`} points={pts} fill="none" stroke="#e6e6ea" strokeWidth={d.outlineWidth} />
          ))}
          {d.bends.map((bend, i) => (
            <g key={`b${i}`}>
              <line
                x1={bend.a[0]}
                y1={bend.a[1]}
                x2={bend.b[0]}
                y2={bend.b[1]}
                stroke="#f5c542"
                strokeWidth={d.bendWidth}
                strokeDasharray={d.dash}
              />
              <text x={bend.text[0]} y={bend.text[1]} fill="#f5c542" fontSize={notes} textAnchor="middle">
                {bend.note}
              </text>
            </g>
          ))}
        </svg>
      ) : (
        <div className="flat-empty">The flat pattern has no outline.</div>
      )}
    </CoveringPanel>
  );
}
