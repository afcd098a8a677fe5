// The modal dialogs: Application Options, Document Settings and the shortcut table.
import { useEffect, useState, type ReactNode } from 'react';
import { useStore, type ViewColors } from '../model/store';
import { fieldText, fieldValue, unitLabel } from '../model/units';
import { useUnits } from './ui/useUnits';
import { resolveTheme } from './ui/theme';
import { useShellUi } from './shellUi';
import { keyText } from './ui/shortcutText';
import { Toggle } from './ui/controls';

export function Modal({
  title,
  onClose,
  wide,
  children,
}: {
  title: string;
  onClose: () => void;
  wide?: boolean;
  children: ReactNode;
}) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  return (
    <div
      className="backdrop"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className={`dialog${wide ? ' wide' : ''}`} role="dialog" aria-label={title}>
        <h2>{title}</h2>
        {children}
      </div>
    </div>
  );
}

/** A number field that commits a valid value on Enter or when it loses focus, and shows the stored one otherwise. */
export function NumberField({
  value,
  unit,
  min,
  set,
}: {
  value: number;
  unit: string;
  min?: number;
  set: (v: number) => void;
}) {
  const [text, setText] = useState<string | null>(null);
  const commit = () => {
    if (text == null) return;
    const v = fieldValue(text, unit, min);
    if (v != null) set(v);
    setText(null);
  };
  return (
    <span>
      <input
        className="field"
        value={text ?? fieldText(value, unit)}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
          else if (e.key === 'Escape') setText(null);
        }}
        onBlur={commit}
      />{' '}
      <span className="unit">{unit === 'mm' ? unitLabel() : unit}</span>
    </span>
  );
}

export function Seg<T extends string>({
  value,
  options,
  set,
}: {
  value: T;
  options: [T, string][];
  set: (v: T) => void;
}) {
  return (
    <span className="seg">
      {options.map(([v, label]) => (
        <button key={v} className={v === value ? 'on' : ''} onClick={() => set(v)}>
          {label}
        </button>
      ))}
    </span>
  );
}

function CloseButton({ close }: { close: () => void }) {
  return (
    <div className="buttons">
      <button className="btn" onClick={close}>
        Close
      </button>
    </div>
  );
}

type ColorKey = keyof ViewColors;

/** The colour a picker shows when the user set none: the theme's own. */
export function defaultColor(key: ColorKey, theme: 'dark' | 'light', colors: ViewColors | undefined): string {
  const dark = theme === 'dark';
  switch (key) {
    case 'bgTop':
      return dark ? '#1c1c22' : '#f4f5f8';
    case 'bgBottom':
      return colors?.bgTop || (dark ? '#111115' : '#e6e8eb');
    case 'grid':
      return dark ? '#26262b' : '#d9dbe1';
    case 'sketch':
      return '#4fb3ff';
  }
}

/**
 * The options and view patch of setting one drawing-area colour (undefined resets it): empty entries go,
 * no entries leave no `colors` at all, and a background change switches the view between "custom" and "theme".
 */
export function colorChange(
  colors: ViewColors | undefined,
  key: ColorKey,
  value: string | undefined,
  background: string | undefined,
): { colors: ViewColors | undefined; background: string | undefined } {
  const next: ViewColors = { ...colors, [key]: value };
  for (const k of Object.keys(next) as ColorKey[]) if (!next[k]) delete next[k];
  const kept = Object.keys(next).length ? next : undefined;
  let bg = background;
  if (key === 'bgTop' || key === 'bgBottom') bg = kept?.bgTop || kept?.bgBottom ? 'custom' : 'theme';
  return { colors: kept, background: bg };
}

/** "Reset all to the theme": no colours, and a custom background returns to the theme. */
export function resetColors(background: string | undefined): { colors: undefined; background: string | undefined } {
  return { colors: undefined, background: background === 'custom' ? 'theme' : background };
}

function applyColors(patch: { colors: ViewColors | undefined; background: string | undefined }): void {
  const s = useStore.getState();
  // an undefined key is dropped when the options are stored, so no colours leave no `colors` at all
  s.setOptions({ colors: patch.colors });
  if (patch.background !== s.view.background) s.setView({ background: patch.background });
}

const COLOR_ROWS: [ColorKey, string][] = [
  ['bgTop', 'Background (top)'],
  ['bgBottom', 'Background (bottom)'],
  ['grid', 'Grid'],
  ['sketch', 'Sketch lines'],
];

function OptionsDialog({ close }: { close: () => void }) {
  const options = useStore((s) => s.options);
  const view = useStore((s) => s.view);
  const set = useStore.getState().setOptions;
  const theme = resolveTheme(options.theme);
  const colors = options.colors;
  return (
    <Modal title="Application Options" onClose={close}>
      <Toggle label="Reverse zoom direction" value={options.invertZoom} onChange={(v) => set({ invertZoom: v })} />
      <div className="row">
        <span>Zoom speed</span>
        <NumberField value={options.zoomSpeed} unit="×" min={0.1} set={(v) => set({ zoomSpeed: v })} />
      </div>
      <div className="row">
        <span>Orbit with</span>
        <Seg
          value={options.orbitButton}
          options={[
            ['middleShift', 'Shift + middle'],
            ['right', 'Right button'],
          ]}
          set={(v) => set({ orbitButton: v })}
        />
      </div>
      <div className="row">
        <span>Theme</span>
        <Seg
          value={options.theme}
          options={[
            ['dark', 'Dark'],
            ['light', 'Light'],
            ['system', 'Follow system'],
          ]}
          set={(v) => set({ theme: v })}
        />
      </div>
      <Toggle label="Show axis triad" value={options.showTriad} onChange={(v) => set({ showTriad: v })} />
      <Toggle
        label="Return to 3D view when finishing a sketch"
        value={options.restoreViewOnExit}
        onChange={(v) => set({ restoreViewOnExit: v })}
      />
      <div className="group">
        <div className="section-title">Drawing Area</div>
        {COLOR_ROWS.map(([key, label]) => (
          <div className="row" key={key}>
            <span>{label}</span>
            <input
              type="color"
              aria-label={label}
              value={colors?.[key] || defaultColor(key, theme, colors)}
              onChange={(e) => applyColors(colorChange(colors, key, e.target.value, view.background))}
            />
            {colors?.[key] ? (
              <button
                className="btn"
                title="Back to the theme colour"
                onClick={() => applyColors(colorChange(colors, key, undefined, view.background))}
              >
                Reset
              </button>
            ) : null}
          </div>
        ))}
        {colors ? (
          <button className="btn" onClick={() => applyColors(resetColors(view.background))}>
            Reset all to the theme
          </button>
        ) : null}
        <div className="hint">
          Same colour top and bottom = a plain background. The Display menu's Environment switches between these and the
          built-in backgrounds.
        </div>
      </div>
      <CloseButton close={close} />
    </Modal>
  );
}

function DocSettingsDialog({ close }: { close: () => void }) {
  const units = useUnits();
  const sheet = useStore((s) => s.sheet);
  const S = useStore.getState;
  return (
    <Modal title="Document Settings" onClose={close}>
      <div className="row">
        <span>Units</span>
        <Seg
          value={units}
          options={[
            ['mm', 'Millimetre (mm)'],
            ['in', 'Inch (in)'],
          ]}
          set={(u) => S().setUnits(u)}
        />
      </div>
      <div className="hint">
        Lengths are shown and typed in this unit; the part itself does not change. Any unit can still be typed: 25 mm,
        1/4 in, 2".
      </div>
      <div className="group">
        <div className="section-title">Sheet Metal Defaults</div>
        <div className="row">
          <span>Thickness</span>
          <NumberField value={sheet.thickness} unit="mm" min={0.01} set={(v) => S().setSheet({ thickness: v })} />
        </div>
        <div className="row">
          <span>Bend radius</span>
          <NumberField value={sheet.bendRadius} unit="mm" min={0} set={(v) => S().setSheet({ bendRadius: v })} />
        </div>
        <div className="row">
          <span>K-factor</span>
          <NumberField value={sheet.kFactor} unit="" min={0} set={(v) => S().setSheet({ kFactor: v })} />
        </div>
        <div className="hint">K-factor 0.44 suits air-bent mild steel; 0.33 soft aluminium; 0.5 hard materials.</div>
      </div>
      <CloseButton close={close} />
    </Modal>
  );
}

export const SHORTCUTS: [string, string][] = [
  ['Orbit', 'Shift + middle-drag  ·  right-drag  ·  Alt + left-drag'],
  ['Pan', 'Middle-drag  ·  Shift + right-drag  ·  navigation bar'],
  ['ViewCube', 'Click a face for that view · house icon = Home'],
  ['Timeline', 'Drag the marker to roll back · double-click a feature to edit'],
  ['Measure', 'M, then click two points'],
  ['Zoom', 'Wheel / pinch (zooms to cursor)'],
  ['Home view / fit', 'F6  ·  view buttons top-right'],
  ['Start sketch', 'S  (pick plane or planar face)'],
  ['Line · Rect · Circle · Arc · Point · Text', 'L · R · C · A · P · T (in sketch)'],
  ['Trim · Offset · Move', 'X · O · M (in sketch)'],
  ['Dimension', 'D, then type value + Enter'],
  ['Spline / selection tools', 'Enter or right-click to finish'],
  ['Extrude · Revolve · Hole', 'E · R · H'],
  ['Fillet · Chamfer', 'F · C'],
  ['OK / Cancel command', 'Enter / Esc'],
  ['Undo / Redo', '⌘Z / ⇧⌘Z (Ctrl on Linux)'],
  ['Save / Open / New', '⌘S / ⌘O / ⌘N'],
];

function ShortcutsDialog({ close }: { close: () => void }) {
  return (
    <Modal title="Shortcuts" onClose={close}>
      <table className="shortcuts">
        <tbody>
          {SHORTCUTS.map(([what, keys]) => (
            <tr key={what}>
              <td>{what}</td>
              <td>{keyText(keys)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="buttons">
        <button className="btn primary" onClick={close}>
          Got it
        </button>
      </div>
    </Modal>
  );
}

export function Dialogs() {
  const dialog = useStore((s) => s.dialog);
  const help = useShellUi((u) => u.help);
  const close = () => useStore.getState().setDialog(null);
  return (
    <>
      {dialog === 'options' ? <OptionsDialog close={close} /> : null}
      {dialog === 'docSettings' ? <DocSettingsDialog close={close} /> : null}
      {help ? <ShortcutsDialog close={() => useShellUi.getState().set({ help: false })} /> : null}
    </>
  );
}
