// The status bar: the current toast, the sketch snap switches and the document's figures.
import { useShallow } from 'zustand/react/shallow';
import { useStore, type SnapOptions } from '../model/store';
import { healthText } from './featureTree';

export const SNAPS: readonly [keyof SnapOptions, string, string][] = [
  ['ortho', 'Ortho', 'Lines and moves only horizontal / vertical (F8)'],
  ['grid', 'Grid', 'Snap to the grid (F9)'],
  ['endpoint', 'End', 'Snap to points and endpoints'],
  ['mid', 'Mid', 'Snap to midpoints (adds a midpoint constraint)'],
  ['int', 'Int', 'Snap to intersections'],
  ['quad', 'Quad', 'Snap to circle quadrants'],
  ['align', 'Align', 'Alignment guides to existing points'],
];

export const IDLE_HINT = 'Middle-drag pan · Shift+middle or right-drag orbit · wheel zoom · Alt+drag orbit on trackpad';

/** The renderer description up to its first " · ". */
export function graphicsText(info: string): string {
  return info.split(' · ')[0];
}

export function StatusBar() {
  const s = useStore(
    useShallow((st) => ({
      message: st.message,
      mode: st.mode,
      snap: st.options.snap,
      count: st.features.length,
      // a running command's draft is judged in its dialog: one opened with nothing picked yet is no error of the part
      failed: st.result?.features.filter((f) => !f.ok && f.id !== st.command?.draft.id).length ?? 0,
      renderer: st.rendererInfo,
      units: st.units,
    })),
  );
  const S = useStore.getState;
  return (
    <footer className="statusbar" onContextMenu={(e) => e.preventDefault()}>
      <span className={`message ${s.message?.level ?? ''}`} data-level={s.message?.level ?? 'none'}>
        {s.message?.text ?? IDLE_HINT}
      </span>
      {s.mode === 'sketch' ? (
        <span className="snaps">
          {SNAPS.map(([key, label, tip]) => (
            <button
              key={key}
              className={`snap${s.snap[key] ? ' on' : ''}`}
              title={tip}
              onClick={() => S().setOptions({ snap: { ...S().options.snap, [key]: !S().options.snap[key] } })}
            >
              {label}
            </button>
          ))}
        </span>
      ) : null}
      <span className="figure">
        Features <b>{s.count}</b>
      </span>
      <span className={`health${s.failed ? ' bad' : ''}`}>{healthText(s.failed)}</span>
      {s.renderer ? (
        <span className="figure" title="Graphics backend">
          Graphics <b>{graphicsText(s.renderer)}</b>
        </span>
      ) : null}
      <span className="figure">
        Units{' '}
        <button
          className="units-btn"
          title="Document Settings - click to change"
          onClick={() => useStore.getState().setDialog('docSettings')}
        >
          {s.units}
        </button>
      </span>
    </footer>
  );
}
