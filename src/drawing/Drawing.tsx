// The drawing workspace: sheets and views on the left, the sheet canvas in the middle, the running tool's
// card and the properties of the selected view, dimension and sheet on the right.
import { useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { ENTER_COMMITS } from '../components/ui/fieldCommit';
import { useTheme } from '../components/ui/theme';
import { useStore } from '../model/store';
import type { DrawingSheet, DrawingView, PaperSize, V2 } from '../model/types';
import { drawingExtras } from './extras';
import { sheetBoxOf, viewAt } from './geom/pick';
import { ORIENT_NAMES, type Orientation } from './geom/views';
import { DrawingPointer, type PointerEventLike } from './pointer';
import {
  drawingActions,
  projectedSpec,
  projectionOf,
  SCALES,
  scaleText,
  useDrawing,
  viewSize,
  type DrawingTool,
} from './store';
import { sheetPrims } from './export';
import { PAPER_SIZES, sheetSize } from './writers/paper';
import { toSheet as toSheetOf, viewCenter as viewCenterOf } from './writers/prims';
import { PAPER_THEMES, toSvg, type PaperThemeId } from './writers/svg';
import './drawing.css';

const SELECTION = '#6e5bf4';
const PREVIEW = '#a497ff';
export const BASE_ORIENT_EVENT = 'korvel:baseOrient';

interface ToolCard {
  name: string;
  steps: string[];
  /** Steps before this index are done. */
  done: number;
  tip?: string;
}

/** The running tool's card: its name, steps (the first not done highlighted) and tip. */
export function toolCard(
  tool: DrawingTool,
  pending: ReturnType<typeof useDrawing.getState>['pending'],
  parentName: string | null,
): ToolCard | null {
  switch (tool) {
    case 'base':
      return {
        name: 'Base View',
        steps: ['Choose the view direction and scale in the panel', 'Click on the sheet to place the base view'],
        done: 1,
        tip: 'After placing it, drag from it (or click around it) to add projected views',
      };
    case 'projected':
      return {
        name: 'Projected View',
        steps: [
          parentName ? `Parent view: ${parentName}` : 'Press on the parent view',
          'Drag to where the new view goes, or click there  ·  right / left / above / below / diagonal',
        ],
        done: parentName ? 1 : 0,
        tip: 'Each drag or click adds one view  ·  drag from any view to project from it  ·  OK / Esc when done',
      };
    case 'section':
      return {
        name: 'Section View',
        steps: [
          'Click on a view where the cut goes',
          'Click where the section view goes  ·  left / right = vertical cut, above / below = horizontal cut',
        ],
        done: pending?.cut ? 1 : 0,
      };
    case 'dimension':
      return {
        name: 'Dimension',
        steps: [
          'Click the first point  ·  or a circle / arc for Ø / R',
          'Click the second point',
          'Click to place the dimension line',
        ],
        done: pending?.b ? 2 : pending?.a ? 1 : 0,
        tip: 'Placed above / below = horizontal, left / right = vertical, in between = aligned  ·  points snap to corners and line ends',
      };
    case 'note':
      return { name: 'Text', steps: ['Click where the text goes', 'Type the text, Enter'], done: 0 };
    case 'select':
      return null;
  }
}

/** The status line under the sheet. */
export function statusText(
  s: Pick<ReturnType<typeof useDrawing.getState>, 'busy' | 'tool' | 'pending'>,
  hint: string | null,
): string {
  if (s.busy) return 'Projecting views…';
  if (hint) return hint;
  switch (s.tool) {
    case 'base':
      return 'Click on the sheet to place the base view';
    case 'projected':
      return s.pending?.parent
        ? 'Drag from a view, or click where the projected view goes (right/left/above/below/diagonal) · Esc to finish'
        : 'Drag from a view to where the projected view goes';
    case 'section':
      return s.pending?.cut
        ? 'Click where the section view goes (left/right = vertical cut, above/below = horizontal cut)'
        : 'Click on a view where the cut goes';
    case 'dimension':
      return s.pending?.b
        ? 'Click to place the dimension line'
        : s.pending?.a
          ? 'Click the second point'
          : 'Click a point (or a circle for Ø)';
    case 'note':
      return 'Click to place a note';
    case 'select':
      return 'Drag views to arrange them · Delete removes the selected item';
  }
}

const viewTitle = (v: DrawingView) => (v.kind === 'section' ? `Section ${v.name}` : v.name);

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="dw-card">
      <div className="section-title">{title}</div>
      {children}
    </div>
  );
}

function Browser() {
  const sheets = useDrawing((s) => s.sheets);
  const active = useDrawing((s) => s.active);
  const lines = useDrawing((s) => s.lines);
  const selected = useDrawing((s) => s.selected);
  const sheet = sheets[active];
  return (
    <aside className="card dw-browser" data-panel="drawing-browser">
      <div className="section-title">
        Drawing <span className="dw-count">{sheets.length === 1 ? '1 sheet' : `${sheets.length} sheets`}</span>
      </div>
      {sheets.map((sh, i) => (
        <div key={sh.id}>
          <button className={`dw-row${i === active ? ' active' : ''}`} onClick={() => drawingActions.setActive(i)}>
            {sh.name} · {sh.paper}
          </button>
          {i === active
            ? sheet.views.map((v) => (
                <button
                  key={v.id}
                  className={`dw-row dw-view${selected === v.id ? ' active' : ''}${lines[v.id] ? '' : ' pending'}`}
                  onClick={() => drawingActions.select(v.id)}
                >
                  {viewTitle(v)} ({scaleText(v.scale)})
                </button>
              ))
            : null}
        </div>
      ))}
      <div className="dw-help">
        <p>
          <b>Base</b>: click to place a view
        </p>
        <p>
          <b>Projected</b>: drag from a view to where the new view goes (or click the view, then the spot)
        </p>
        <p>
          <b>Section</b>: click a view at the cut, then place
        </p>
        <p>
          <b>Dimension</b>: click two points, then the dimension line position
        </p>
      </div>
    </aside>
  );
}

function dashedBox(b: [number, number, number, number], grow: number, color: string, key?: string) {
  return (
    <rect
      key={key}
      x={b[0] - grow}
      y={b[1] - grow}
      width={b[2] - b[0] + 2 * grow}
      height={b[3] - b[1] + 2 * grow}
      fill="none"
      stroke={color}
      strokeWidth={0.4}
      strokeDasharray="2 1.2"
    />
  );
}

function Overlay({ sheet, pointer }: { sheet: DrawingSheet; pointer: DrawingPointer }) {
  const s = useDrawing();
  const [W, H] = sheetSize(sheet);
  const parts: ReactNode[] = [];
  const sel = sheet.views.find((v) => v.id === s.selected);
  if (sel) parts.push(dashedBox(sheetBoxOf(sel, s.lines[sel.id]), 3, SELECTION, 'sel'));
  const cur = pointer.cursor;
  if (s.tool === 'dimension' && s.pending?.a) {
    const v = sheet.views.find((x) => x.id === s.pending!.a!.view);
    if (v) {
      const lines = s.lines[v.id];
      const c = viewCenterOf(lines);
      const a = toSheetOf(v, c, s.pending.a.p);
      const b = s.pending.b ? toSheetOf(v, c, s.pending.b.p) : cur;
      if (b)
        parts.push(
          <line
            key="dim"
            x1={a[0]}
            y1={a[1]}
            x2={b[0]}
            y2={b[1]}
            stroke={PREVIEW}
            strokeWidth={0.35}
            strokeDasharray="1.5 1"
          />,
        );
    }
  }
  if (s.tool === 'projected') {
    const parentId = pointer.projDrag?.view ?? s.pending?.parent;
    const parent = sheet.views.find((v) => v.id === parentId);
    const over = cur ? viewAt(sheet.views, s.lines, cur) : null;
    if (parent && cur && over?.id !== parent.id && (pointer.projDrag || !over)) {
      const spec = projectedSpec(parent, cur);
      const [w, h] = viewSize(spec, parent.scale);
      parts.push(
        <g key="ghost" stroke={PREVIEW} fill="none" strokeWidth={0.35} strokeDasharray="2 1.2">
          <line x1={parent.x} y1={parent.y} x2={spec.x} y2={spec.y} />
          <rect x={spec.x - w / 2} y={spec.y - h / 2} width={w} height={h} />
          <text x={spec.x} y={spec.y + h / 2 + 6} fontSize={3} textAnchor="middle" fill={PREVIEW} stroke="none">
            {spec.name.toUpperCase()} ({scaleText(parent.scale)})
          </text>
        </g>,
      );
    }
  }
  return (
    <svg className="dw-overlay" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none">
      {parts}
    </svg>
  );
}

function Canvas({ pointer }: { pointer: DrawingPointer }) {
  const s = useDrawing();
  const sheet = s.sheets[s.active];
  const units = useStore((st) => st.units);
  const paperTheme = useStore((st) => st.options.paperTheme ?? 'auto');
  const theme = useTheme();
  const boxRef = useRef<HTMLDivElement>(null);
  const overlayRef = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<[number, number]>([800, 600]);
  const [noteText, setNoteText] = useState('');
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const el = boxRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setSize([el.clientWidth, el.clientHeight]));
    ro.observe(el);
    setSize([el.clientWidth, el.clientHeight]);
    return () => ro.disconnect();
  }, []);
  useEffect(() => pointer.cancel(), [pointer, s.tool]);
  const prims = useMemo(
    () => (sheet ? sheetPrims(sheet, s.lines, { unit: units, projection: s.projection }, s.detached) : []),
    [sheet, s.lines, units, s.projection, s.detached],
  );
  const svg = useMemo(
    () => (sheet ? toSvg(sheet, prims, false, paperTheme as PaperThemeId | 'auto', theme === 'light') : ''),
    [sheet, prims, paperTheme, theme],
  );
  useEffect(() => {
    const onOrient = (e: Event) => {
      pointer.baseOrient = (e as CustomEvent<Orientation>).detail;
    };
    window.addEventListener(BASE_ORIENT_EVENT, onOrient);
    return () => window.removeEventListener(BASE_ORIENT_EVENT, onOrient);
  }, [pointer]);
  useEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = el.getBoundingClientRect();
      pointer.wheel([e.clientX - r.left, e.clientY - r.top], e.deltaY);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [pointer]);
  if (!sheet) return <div className="card dw-canvas" ref={boxRef} />;
  const [W, H] = sheetSize(sheet);
  const fit = Math.min(size[0] / W, size[1] / H) * 0.94;
  const pw = W * fit,
    ph = H * fit;
  const left = (size[0] - pw) / 2,
    top = (size[1] - ph) / 2;
  const toEvent = (e: React.PointerEvent): PointerEventLike => {
    const r = overlayRef.current!.getBoundingClientRect();
    const q: V2 = [((e.clientX - r.left) / r.width) * W, ((e.clientY - r.top) / r.height) * H];
    const b = boxRef.current!.getBoundingClientRect();
    return {
      sheet: q,
      screen: [e.clientX - b.left, e.clientY - b.top],
      button: e.button,
      alt: e.altKey,
      onPaper: q[0] >= 0 && q[0] <= W && q[1] >= 0 && q[1] <= H,
    };
  };
  const projTool = s.tool === 'projected';
  const overView = pointer.cursor ? viewAt(sheet.views, s.lines, pointer.cursor) : null;
  const cursor = pointer.projDrag
    ? 'grabbing'
    : projTool && overView
      ? 'grab'
      : s.tool === 'select'
        ? 'default'
        : 'crosshair';
  const hint = drawingExtras().hint?.() ?? null;
  return (
    <div className="dw-centre">
      <div
        className="card dw-canvas"
        ref={boxRef}
        data-view="drawing"
        style={{ cursor }}
        onContextMenu={(e) => e.preventDefault()}
        // The press that opened the note field would move the focus off it again as it ends.
        onMouseDown={(e) => {
          if (pointer.notePos) e.preventDefault();
        }}
        onPointerDown={(e) => {
          (e.target as Element).setPointerCapture?.(e.pointerId);
          pointer.press(toEvent(e));
          redraw();
        }}
        onPointerMove={(e) => {
          pointer.move(toEvent(e));
          redraw();
        }}
        onPointerUp={(e) => {
          pointer.release(toEvent(e));
          redraw();
        }}
        onPointerCancel={() => {
          pointer.cancel();
          redraw();
        }}
      >
        <div
          className="dw-paper"
          style={{
            left,
            top,
            width: pw,
            height: ph,
            transform: `translate(${pointer.pan[0]}px, ${pointer.pan[1]}px) scale(${pointer.zoom})`,
            transformOrigin: `${-left}px ${-top}px`,
          }}
        >
          <div className="dw-sheet" dangerouslySetInnerHTML={{ __html: svg }} />
          <div className="dw-overlay-box" ref={overlayRef}>
            <Overlay sheet={sheet} pointer={pointer} />
          </div>
          {pointer.notePos ? (
            <input
              className="dw-note-input"
              {...ENTER_COMMITS}
              autoFocus
              placeholder="Note text, Enter"
              value={noteText}
              style={{ left: (pointer.notePos[0] / W) * pw, top: (pointer.notePos[1] / H) * ph - 12 }}
              onPointerDown={(e) => e.stopPropagation()}
              onChange={(e) => setNoteText(e.target.value)}
              onKeyDown={(e) => {
                e.stopPropagation();
                if (e.key === 'Enter') {
                  pointer.finishNote(noteText);
                  setNoteText('');
                } else if (e.key === 'Escape') {
                  pointer.finishNote('');
                  setNoteText('');
                }
              }}
              onBlur={() => {
                pointer.finishNote('');
                setNoteText('');
              }}
            />
          ) : null}
        </div>
      </div>
      <div className="dw-status">
        <span data-status="drawing">{statusText(s, hint)}</span>
        <span className="dw-zoom">{Math.round(pointer.zoom * 100)}% · middle/right-drag pan · wheel zoom</span>
      </div>
    </div>
  );
}

function Field({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="dw-field">
      <span>{label}</span>
      <input value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

function Panels({ baseOrient, setBaseOrient }: { baseOrient: Orientation; setBaseOrient: (o: Orientation) => void }) {
  const s = useDrawing();
  const paperTheme = useStore((st) => st.options.paperTheme ?? 'auto');
  const sheet = s.sheets[s.active];
  const parent = sheet?.views.find((v) => v.id === s.pending?.parent);
  const card = toolCard(s.tool, s.pending, parent ? viewTitle(parent) : null);
  const view = sheet?.views.find((v) => v.id === s.selected);
  const dim = sheet?.dims.find((d) => d.id === s.selected);
  const done = () => drawingActions.setTool('select');
  return (
    <aside className="card dw-panels" data-panel="drawing">
      {card ? (
        <Card title={card.name}>
          <ol className="dw-steps">
            {card.steps.map((step, i) => (
              <li key={step} className={i < card.done ? 'done' : i === card.done ? 'current' : ''}>
                {i < card.done ? '✓ ' : ''}
                {step}
              </li>
            ))}
          </ol>
          {card.tip ? <div className="dw-tip">{card.tip}</div> : null}
          <div className="dw-buttons">
            <button onClick={done}>OK</button>
            <button onClick={done}>Cancel</button>
          </div>
        </Card>
      ) : null}
      {drawingExtras().panel?.()}
      {s.tool === 'base' ? (
        <Card title="Base View">
          <div className="dw-orients">
            {ORIENT_NAMES.map((name) => (
              <button key={name} className={name === baseOrient ? 'active' : ''} onClick={() => setBaseOrient(name)}>
                {name}
              </button>
            ))}
          </div>
          <div className="dw-tip">
            Click on the sheet to place it. Then drag from it (or click around it) to add projected views.
          </div>
        </Card>
      ) : null}
      {view ? (
        <Card title={viewTitle(view)}>
          <div className="dw-kind">{view.kind}</div>
          <label className="dw-field">
            <span>Scale</span>
            <select value={view.scale} onChange={(e) => drawingActions.setScale(view.id, Number(e.target.value))}>
              {SCALES.map((sc) => (
                <option key={sc} value={sc}>
                  {scaleText(sc)}
                </option>
              ))}
            </select>
          </label>
          <label className="dw-check">
            <input
              type="checkbox"
              checked={view.hidden}
              onChange={(e) => drawingActions.setView(view.id, { hidden: e.target.checked })}
            />
            Hidden lines
          </label>
          <button className="dw-danger" onClick={() => drawingActions.deleteSelected()}>
            Delete view
          </button>
        </Card>
      ) : null}
      {dim ? (
        <Card title="Dimension">
          {s.detached.has(dim.id) ? (
            <div className="dw-tip dw-detached">
              Detached: the model no longer has what it measured, so it keeps its last position and value. Delete it and
              dimension again.
            </div>
          ) : null}
          <label className="dw-field">
            <span>Override text</span>
            <input
              placeholder="(measured)"
              value={dim.text ?? ''}
              onChange={(e) => drawingActions.setDim(dim.id, { text: e.target.value })}
            />
          </label>
        </Card>
      ) : null}
      {sheet ? (
        <Card title="Sheet">
          <label className="dw-field">
            <span>Paper</span>
            <select
              value={sheet.paper}
              onChange={(e) => drawingActions.setSheet({ paper: e.target.value as PaperSize })}
            >
              {PAPER_SIZES.map((p) => (
                <option key={p}>{p}</option>
              ))}
            </select>
          </label>
          <label className="dw-field stacked">
            <span>Colour</span>
            <select
              value={paperTheme}
              onChange={(e) => useStore.getState().setOptions({ paperTheme: e.target.value as PaperThemeId | 'auto' })}
            >
              <option value="auto">Auto (follows the app theme)</option>
              {PAPER_THEMES.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.name}
                </option>
              ))}
            </select>
          </label>
          <label className="dw-field">
            <span>Orientation</span>
            <select
              value={sheet.landscape ? 'l' : 'p'}
              onChange={(e) => drawingActions.setSheet({ landscape: e.target.value === 'l' })}
            >
              <option value="l">Landscape</option>
              <option value="p">Portrait</option>
            </select>
          </label>
          <label className="dw-field">
            <span>Projection</span>
            <select
              value={projectionOf(sheet)}
              onChange={(e) => {
                const projection = e.target.value as 'first' | 'third';
                drawingActions.setSheet({ projection });
                drawingActions.setDefaultProjection(projection);
              }}
            >
              <option value="first">First angle (ISO)</option>
              <option value="third">Third angle (ANSI)</option>
            </select>
          </label>
          <div className="section-title dw-sub">Title block</div>
          {(
            [
              ['Title', 'title'],
              ['Part no.', 'partNo'],
              ['Material', 'material'],
              ['Scale', 'scale'],
              ['Drawn by', 'drawnBy'],
              ['Date', 'date'],
              ['Company', 'company'],
            ] as const
          ).map(([label, key]) => (
            <Field
              key={key}
              label={label}
              value={sheet.title[key]}
              onChange={(v) => drawingActions.setSheet({ title: { ...sheet.title, [key]: v } })}
            />
          ))}
        </Card>
      ) : null}
    </aside>
  );
}

/** The whole drawing environment; on mount it makes sheet 1 when there is none and projects the active sheet's views. */
export function DrawingWorkspace() {
  const pointer = useMemo(() => new DrawingPointer(), []);
  const [baseOrient, setOrient] = useState<Orientation>('Front');
  useEffect(() => {
    drawingActions.ensureSheet();
    void drawingActions.refresh();
  }, []);
  const setBaseOrient = (o: Orientation) => {
    setOrient(o);
    window.dispatchEvent(new CustomEvent(BASE_ORIENT_EVENT, { detail: o }));
  };
  return (
    <div className="drawing-ws" data-view="drawing-workspace">
      <Browser />
      <Canvas pointer={pointer} />
      <Panels baseOrient={baseOrient} setBaseOrient={setBaseOrient} />
    </div>
  );
}
