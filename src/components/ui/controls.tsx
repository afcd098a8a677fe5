// The controls the command dialogs and panels are built from: number fields read through the
// expression evaluator, segmented choices, switches, pick rows, and the operation, axis, body and
// three-number choices.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useStore } from '../../model/store';
import { fieldText, fieldValue } from '../../model/units';
import type { Op, V3 } from '../../model/types';

/** One group of rows under a small caption. */
export function Group({ label, right, children }: { label: string; right?: ReactNode; children?: ReactNode }) {
  return (
    <div className="group">
      <div className="group-label">
        <span>{label}</span>
        {right != null ? <span className="group-right">{right}</span> : null}
      </div>
      {children}
    </div>
  );
}

export function Hint({ children }: { children: ReactNode }) {
  return <div className="hint">{children}</div>;
}

/** A labelled row: the caption at the left, the control at the right. */
export function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="row">
      <span>{label}</span>
      {children}
    </div>
  );
}

/** What a number field holds of its own while the user types. */
interface FieldState {
  text: string;
  invalid: boolean;
  /** The value last applied from typing; the text is left alone while the stored value matches it. */
  typed: number | null;
}

export interface NumFieldProps {
  label: string;
  value: number;
  onChange: (v: number) => void;
  /** "mm" marks a length in the document's unit; any other text ("°", "×", "%", "") a plain number. */
  unit?: string;
  min?: number;
  title?: string;
  /** What Enter does after the text is applied: OK of the running command (the part's, unless given). */
  onEnter?: () => void;
}

/**
 * A number field. Typed text goes through the expression evaluator on every change; a text without a
 * value, or one below the minimum, marks the field and passes nothing on. Escape puts the stored value
 * back and leaves the field; leaving it shows the stored value again.
 */
export function NumField({ label, value, onChange, unit = 'mm', min, title, onEnter }: NumFieldProps) {
  const docUnit = useStore((s) => s.units);
  const shown = (v: number) => fieldText(v, unit, docUnit);
  const [st, setSt] = useState<FieldState>(() => ({ text: shown(value), invalid: false, typed: null }));
  const input = useRef<HTMLInputElement>(null);
  const lastUnit = useRef(docUnit);

  useEffect(() => {
    const unitChanged = lastUnit.current !== docUnit;
    lastUnit.current = docUnit;
    setSt((cur) => {
      // keep "0.2" under the cursor while the value it produced comes back
      if (!unitChanged && cur.typed !== null && Math.abs(cur.typed - value) < 1e-12) return cur;
      const text = shown(value);
      return cur.text === text && cur.typed === null && !cur.invalid ? cur : { text, invalid: false, typed: null };
    });
  }, [value, docUnit]);

  const type = (text: string) => {
    const v = fieldValue(text, unit, min, docUnit);
    if (v === null) {
      setSt({ text, invalid: true, typed: st.typed });
      return;
    }
    setSt({ text, invalid: false, typed: v });
    if (v !== value) onChange(v);
  };

  const restore = () => setSt({ text: shown(value), invalid: false, typed: null });

  return (
    <div className="row num-row">
      <span>{label}</span>
      <input
        ref={input}
        className={st.invalid ? 'field invalid' : 'field'}
        aria-label={label}
        aria-invalid={st.invalid}
        title={title}
        value={st.text}
        spellCheck={false}
        onChange={(e) => type(e.target.value)}
        onBlur={restore}
        onKeyDown={(e) => {
          // the field owns its keys: none of them may start a command or move the view
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            (onEnter ?? useStore.getState().okCommand)();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            restore();
            input.current?.blur();
          }
        }}
      />
      <span className="unit">{unit === 'mm' ? docUnit : unit}</span>
    </div>
  );
}

export function Seg<T extends string | number | boolean>({
  value,
  options,
  onChange,
}: {
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (v: T) => void;
}) {
  return (
    <div className="seg">
      {options.map(([v, caption]) => (
        <button key={String(v)} type="button" className={v === value ? 'on' : ''} onClick={() => onChange(v)}>
          {caption}
        </button>
      ))}
    </div>
  );
}

export function Toggle({
  label,
  value,
  onChange,
  title,
}: {
  label: string;
  value: boolean;
  onChange: (v: boolean) => void;
  title?: string;
}) {
  // the row is the switch's label: a click on its text toggles it as a click on the switch does
  return (
    <label className="row toggle-row">
      <span>{label}</span>
      <button
        type="button"
        role="switch"
        aria-checked={value}
        aria-label={label}
        title={title}
        className={value ? 'switch on' : 'switch'}
        onClick={() => onChange(!value)}
      />
    </label>
  );
}

/** A plain button row (flip, presets and the like). */
export function ActionButton({
  label,
  onClick,
  title,
  disabled,
}: {
  label: string;
  onClick: () => void;
  title?: string;
  disabled?: boolean;
}) {
  return (
    <button type="button" className="btn action" title={title} disabled={disabled} onClick={onClick}>
      {label}
    </button>
  );
}

/** The count text of a pick row. */
export function pickCountText(count: number, text?: string): string {
  if (text !== undefined) return text;
  return count > 0 ? `${count} selected` : 'none';
}

export interface PickRowProps {
  label: string;
  count: number;
  active: boolean;
  onActivate?: () => void;
  onClear?: () => void;
  text?: string;
}

export function PickRow({ label, count, active, onActivate, onClear, text }: PickRowProps) {
  return (
    <div className={active ? 'pick-row active' : 'pick-row'} onClick={onActivate}>
      <span className="dot" />
      <span className="pick-label">{label}</span>
      <span className="pick-count">{pickCountText(count, text)}</span>
      {onClear && count > 0 ? (
        <button
          type="button"
          className="pick-clear"
          title="Clear"
          aria-label="Clear"
          onClick={(e) => {
            e.stopPropagation();
            onClear();
          }}
        >
          ×
        </button>
      ) : null}
    </div>
  );
}

/** The operation choices, in the order the dialogs show them. */
export const OPS: readonly (readonly [Op, string])[] = [
  ['join', 'Join'],
  ['cut', 'Cut'],
  ['intersect', 'Intersect'],
  ['new', 'New body'],
];

export function OpSeg({
  value,
  onChange,
  options = OPS,
}: {
  value: Op;
  onChange: (v: Op) => void;
  options?: readonly (readonly [Op, string])[];
}) {
  return (
    <Group label="Operation">
      <Seg value={value} options={options} onChange={onChange} />
    </Group>
  );
}

export const AXES: readonly (readonly ['X' | 'Y' | 'Z', V3])[] = [
  ['X', [1, 0, 0]],
  ['Y', [0, 1, 0]],
  ['Z', [0, 0, 1]],
];

/** The axis a direction lies along ("-X" when against it), else "custom". */
export function axisName(d: readonly number[]): string {
  for (const [name, a] of AXES) {
    const dot = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
    if (Math.abs(dot) > 0.999) return dot < 0 ? `-${name}` : name;
  }
  return 'custom';
}

export function AxisPicker({
  label,
  dir,
  onChange,
}: {
  label: string;
  dir: V3 | undefined;
  onChange: (d: V3) => void;
}) {
  const along = dir ? axisName(dir).replace('-', '') : '';
  return (
    <Group label={label}>
      <div className="seg axis-seg">
        {AXES.map(([name, v]) => (
          <button key={name} type="button" className={along === name ? 'on' : ''} onClick={() => onChange([...v])}>
            {name}
          </button>
        ))}
        <button
          type="button"
          title="Flip"
          aria-label="Flip"
          disabled={!dir}
          onClick={() => dir && onChange([-dir[0], -dir[1], -dir[2]].map((x) => x + 0) as V3)}
        >
          ⇅
        </button>
      </div>
    </Group>
  );
}

/** A labelled drop-down choice. */
export function Choice<T extends string | number>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (v: T) => void;
}) {
  const at = options.findIndex(([v]) => v === value);
  return (
    <div className="row choice-row">
      <span>{label}</span>
      <select
        className="field"
        aria-label={label}
        value={at < 0 ? '' : String(at)}
        onChange={(e) => onChange(options[Number(e.target.value)][0])}
        onKeyDown={(e) => e.stopPropagation()}
      >
        {at < 0 ? <option value="" disabled /> : null}
        {options.map(([, caption], i) => (
          <option key={i} value={String(i)}>
            {caption}
          </option>
        ))}
      </select>
    </div>
  );
}

/** How many bodies a body index of the running command counts: the part before the command where it has one. */
export function useBodyCount(): number {
  return useStore((s) => s.baseMeshes?.length ?? s.result?.bodies.length ?? 0);
}

export const bodyOptions = (n: number): [number, string][] =>
  Array.from({ length: n }, (_, i) => [i, `Body ${i + 1}`] as [number, string]);

/** The body choice; shown only when there is more than one body. */
export function BodyPicker({ body, onChange }: { body: number; onChange: (b: number) => void }) {
  const n = useBodyCount();
  if (n < 2) return null;
  return <Choice label="Body" value={body} options={bodyOptions(n)} onChange={onChange} />;
}

export function Vec3Field({ label, value, onChange }: { label: string; value: V3; onChange: (v: V3) => void }) {
  const set = (i: number) => (x: number) => {
    const next = [...value] as V3;
    next[i] = x;
    onChange(next);
  };
  return (
    <Group label={label}>
      <NumField label="X" value={value[0]} onChange={set(0)} />
      <NumField label="Y" value={value[1]} onChange={set(1)} />
      <NumField label="Z" value={value[2]} onChange={set(2)} />
    </Group>
  );
}

/** A check list: one box per item, checked when its key is in the set. */
export function CheckList<T extends string | number>({
  items,
  checked,
  onToggle,
}: {
  items: readonly (readonly [T, string])[];
  checked: readonly T[];
  onToggle: (key: T, on: boolean) => void;
}) {
  return (
    <div className="check-list">
      {items.map(([key, caption]) => (
        <label key={String(key)} className="check">
          <input
            type="checkbox"
            checked={checked.includes(key)}
            onChange={(e) => onToggle(key, e.target.checked)}
            onKeyDown={(e) => e.stopPropagation()}
          />
          <span>{caption}</span>
        </label>
      ))}
    </div>
  );
}
