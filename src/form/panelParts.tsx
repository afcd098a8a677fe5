// What the form panels share: the card they sit in, plane choices, the symmetry controls and their texts.
import type { ReactNode } from 'react';
import { Icon } from '../components/ui/Icons';
import { Group, NumField, type NumFieldProps } from '../components/ui/controls';
import { useStore } from '../model/store';
import { ORIGIN_PLANES, type FormSymmetry, type OriginPlaneName, type PlaneDef } from '../model/types';
import type { Selection } from './cage';
import { formActions, useForm } from './store';

/** A face count as stored: whole, and between 1 and 64. */
export const faceCount = (v: number): number => Math.min(64, Math.max(1, Math.round(v)));

const PLANE_NAMES: readonly OriginPlaneName[] = ['XY', 'XZ', 'YZ'];

const close = (a: readonly number[], b: readonly number[]) => a.every((x, i) => Math.abs(x - b[i]) <= 1e-9);

/** The origin plane a plane lies along (same normal and x direction), or null. */
export function planeName(p: PlaneDef): OriginPlaneName | null {
  return (
    PLANE_NAMES.find((n) => close(p.normal, ORIGIN_PLANES[n].normal) && close(p.xDir, ORIGIN_PLANES[n].xDir)) ?? null
  );
}

/** Enter in a form panel's field: accepts the primitive being placed, else the part's OK as in any field. */
export function formEnter(): void {
  if (useForm.getState().tool?.kind === 'prim') formActions.okTool();
  else useStore.getState().okCommand();
}

/** A number field of the form panels, whose Enter is the form's. */
export function FormNum(props: Omit<NumFieldProps, 'onEnter'>) {
  return <NumField {...props} onEnter={formEnter} />;
}

/** "2 edges · 1 face": the non-empty counts of a selection. */
export function selectionText(sel: Selection): string {
  const parts: string[] = [];
  if (sel.verts.length) parts.push(`${sel.verts.length} vert.`);
  if (sel.edges.length) parts.push(`${sel.edges.length} ${sel.edges.length === 1 ? 'edge' : 'edges'}`);
  if (sel.faces.length) parts.push(`${sel.faces.length} ${sel.faces.length === 1 ? 'face' : 'faces'}`);
  return parts.join(' · ');
}

/** The panel's frame: a head with its icon, title and the form's name, the body, and its buttons. */
export function FormCard({
  icon,
  title,
  right,
  buttons,
  children,
}: {
  icon: string;
  title: string;
  right?: ReactNode;
  buttons: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="command-dialog form-panel" data-testid="form-panel">
      <div className="dialog-head">
        <Icon name={icon} />
        <span className="dialog-title">{title}</span>
        <span className="dialog-state">{right}</span>
      </div>
      <div className="dialog-body">{children}</div>
      <div className="dialog-buttons">{buttons}</div>
    </div>
  );
}

/** A row of buttons, one of them lit. */
export function Choices<T extends string>({
  value,
  options,
  onChange,
  titles,
}: {
  value: T | null;
  options: readonly (readonly [T, string])[];
  onChange: (v: T) => void;
  titles?: Partial<Record<T, string>>;
}) {
  return (
    <div className="seg">
      {options.map(([v, caption]) => (
        <button
          key={v}
          type="button"
          title={titles?.[v]}
          className={v === value ? 'on' : ''}
          onClick={() => onChange(v)}
        >
          {caption}
        </button>
      ))}
    </div>
  );
}

/** The three origin-plane buttons. */
export function PlaneChoice({
  plane,
  onChange,
  extra,
}: {
  plane: PlaneDef;
  onChange: (p: PlaneDef) => void;
  extra?: ReactNode;
}) {
  return (
    <div className="seg">
      {PLANE_NAMES.map((n) => (
        <button
          key={n}
          type="button"
          className={planeName(plane) === n ? 'on' : ''}
          onClick={() => onChange(structuredClone(ORIGIN_PLANES[n]))}
        >
          {n}
        </button>
      ))}
      {extra}
    </div>
  );
}

const MIRROR_PLANES = ['YZ', 'XZ', 'XY'] as const;

/** The mirror buttons and, for round shapes, the circular copies. */
export function SymmetryControls({
  sym,
  onChange,
  circular,
}: {
  sym: FormSymmetry;
  onChange: (s: FormSymmetry) => void;
  circular: boolean;
}) {
  return (
    <Group label="Symmetry">
      <div className="seg">
        {(['X', 'Y', 'Z'] as const).map((a, i) => (
          <button
            key={a}
            type="button"
            className={sym.mirror[i] ? 'on' : ''}
            title={`Mirror across the form's ${MIRROR_PLANES[i]} plane`}
            onClick={() => {
              const mirror = [...sym.mirror] as FormSymmetry['mirror'];
              mirror[i] = !mirror[i];
              onChange({ ...sym, mirror });
            }}
          >
            Mirror {a}
          </button>
        ))}
      </div>
      {circular ? (
        <FormNum
          label="Circular copies"
          unit=""
          min={0}
          value={sym.circular ?? 0}
          onChange={(v) => onChange({ ...sym, circular: Math.round(v) })}
        />
      ) : null}
    </Group>
  );
}
