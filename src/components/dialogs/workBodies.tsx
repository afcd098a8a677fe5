// The bodies of the work plane, work axis, work point, coordinate system and 3D sketch dialogs.
import { useState } from 'react';
import { useStore, newId } from '../../model/store';
import { axisFromRefs } from '../../model/planes';
import { evalLen, fixed, fmtLen, fmtLenEdit, fmtMm } from '../../model/units';
import type { AxisRef, C3, OriginPlaneName, Sketch3dFeature, V3 } from '../../model/types';
import { autoConstrain3d, segLength, solve3d } from '../../sketch/solver3d';
import { removeSketch3dPoint } from '../partModeller/keys';
import { ActionButton, AxisPicker, Group, Hint, PickRow, NumField, Vec3Field } from '../ui/controls';
import { ENTER_COMMITS } from '../ui/fieldCommit';
import { modeRow, type BodyProps } from '../dialogParts';
import { baseName, methodPatch, originBase, remakePlane, type PlanePatch } from './workPlane';

const toast = (text: string) => useStore.getState().toast(text, 'error');

function WorkPlane(p: BodyProps<'workPlane'>) {
  const { d, up, setPick } = p;
  const method = d.method ?? 'offset';
  const apply = (patch: PlanePatch) => {
    const r = remakePlane(d, patch);
    if ('error' in r) toast(r.error);
    else up(r.patch);
  };
  const choose = (m: 'offset' | 'angle' | '3points') => {
    const r = methodPatch(d, m);
    if (!r) return;
    if ('error' in r) {
      toast(r.error);
      return;
    }
    up(r.patch);
    setPick(r.pick);
  };
  const named = baseName(d);
  const pts = d.pts?.length ?? 0;
  return (
    <>
      <div className="seg">
        {(
          [
            ['offset', 'Offset'],
            ['angle', 'Angle'],
            ['3points', '3 Points'],
          ] as const
        ).map(([m, caption]) => (
          <button key={m} type="button" className={method === m ? 'on' : ''} onClick={() => choose(m)}>
            {caption}
          </button>
        ))}
      </div>
      {method === '3points' ? (
        <PickRow
          label="Points"
          count={pts}
          active
          onClear={() => up({ pts: [] })}
          text={pts >= 3 ? '3 of 3' : `${pts} of 3`}
        />
      ) : (
        <>
          <PickRow label="Base" count={1} active text={named ? `${named} plane` : 'face / plane'} />
          {method === 'angle' ? (
            <>
              <PickRow
                label="Line"
                count={d.axis ? 1 : 0}
                active
                text={d.axis ? 'picked' : 'click a work axis, edge or line'}
              />
              <AxisPicker
                label="Or turn around X / Y / Z"
                dir={d.axis?.dir}
                onChange={(dir) => apply({ axis: { origin: [0, 0, 0], dir }, axisFrom: undefined, axisSrc: undefined })}
              />
            </>
          ) : null}
          <div className="seg">
            {(['XY', 'XZ', 'YZ'] as OriginPlaneName[]).map((k) => (
              <button
                key={k}
                type="button"
                className={named === k ? 'on' : ''}
                onClick={() => apply({ base: originBase(k), baseSrc: undefined })}
              >
                {k}
              </button>
            ))}
          </div>
        </>
      )}
      {method === 'angle' ? (
        <NumField label="Angle" unit="°" value={d.angle ?? 45} onChange={(angle) => apply({ angle })} />
      ) : null}
      <NumField label="Offset" value={d.offset} onChange={(offset) => apply({ offset })} />
      <ActionButton
        label="Flip side"
        onClick={() => apply(method === 'angle' ? { angle: -(d.angle ?? 45) } : { offset: -d.offset })}
      />
      <Hint>
        {method === '3points'
          ? 'Click three corners / points on the model; the plane passes through them.'
          : method === 'angle'
            ? 'click a face or plane, then the work axis, edge or line to turn around, and type the angle (from the face, 90° = square to it).'
            : 'Drag a plane or face in the view to set the offset - the distance is shown while dragging. Click a work axis, edge or line to incline the plane instead.'}
      </Hint>
    </>
  );
}

function WorkAxis(p: BodyProps<'workAxis'>) {
  const { d, up } = p;
  const refs: AxisRef[] = d.refs ?? [];
  const answer = axisFromRefs(refs);
  const onePoint = refs.length === 1 && refs[0].kind === 'point' ? refs[0].p : null;
  return (
    <>
      <PickRow
        label="Picked"
        count={refs.length}
        active
        onClear={() => up({ refs: [] })}
        text={refs.length ? refs.map((r) => r.kind).join(' + ') : 'points / lines / planes'}
      />
      {answer && 'label' in answer ? (
        <div className="row">
          <span>Axis</span>
          <span className="value">{answer.label}</span>
        </div>
      ) : null}
      <AxisPicker
        label={onePoint ? 'Through the point along' : 'Or origin axis'}
        dir={d.dir}
        onChange={(dir) => up(onePoint ? { dir, origin: [...onePoint] as V3 } : { dir, origin: [0, 0, 0], refs: [] })}
      />
      <Vec3Field label="Point" value={onePoint ?? d.origin} onChange={(origin) => up({ origin })} />
      <Hint>
        click two points (corners, work points, 3D sketch points), a point and a plane (normal through it), a point and
        a line (parallel through it), two planes (where they meet), or an edge / line / round face.
      </Hint>
    </>
  );
}

function WorkPoint(p: BodyProps<'workPoint'>) {
  const { d, up } = p;
  return (
    <>
      <PickRow label="Location" count={1} {...modeRow(p, 'point3d')} text="click on the model" />
      <Vec3Field label="Point" value={d.point} onChange={(point) => up({ point })} />
    </>
  );
}

function Ucs(p: BodyProps<'ucs'>) {
  const { d, up } = p;
  return (
    <>
      <Vec3Field label="Origin" value={d.origin} onChange={(origin) => up({ origin })} />
      <AxisPicker label="X axis" dir={d.xDir} onChange={(xDir) => up({ xDir })} />
      <AxisPicker label="Y axis" dir={d.yDir} onChange={(yDir) => up({ yDir })} />
    </>
  );
}

const AXIS_KINDS = ['axisX', 'axisY', 'axisZ'] as const;
const AXIS_COLOR = { axisX: 'x', axisY: 'y', axisZ: 'z' } as const;

/**
 * Every change of a 3D sketch's constraints: solve the points with the new list; a failed solve is
 * refused, else the solved points and the list are stored together.
 */
export function withConstraints(d: Sketch3dFeature, constraints: C3[]): Partial<Sketch3dFeature> | null {
  const r = solve3d(d.points, constraints);
  if (!r.ok) return null;
  return { points: r.points, constraints };
}

/** A constraint of a kind on a point or segment toggled: removed when there, else added (one axis per segment). */
export function toggleConstraint(list: C3[], kind: C3['kind'], a: number): C3[] {
  if (list.some((c) => c.kind === kind && c.a === a)) return list.filter((c) => !(c.kind === kind && c.a === a));
  const axis = (AXIS_KINDS as readonly string[]).includes(kind);
  const kept = axis ? list.filter((c) => !((AXIS_KINDS as readonly string[]).includes(c.kind) && c.a === a)) : list;
  return [...kept, { id: newId('c3'), kind, a }];
}

const RELATIONS = [
  ['parallel', 'Parallel'],
  ['perpendicular', 'Perpendicular'],
  ['equal', 'Equal length'],
] as const;

function Sketch3dConstraints({ d, up }: { d: Sketch3dFeature; up: (p: Partial<Sketch3dFeature>) => void }) {
  const unit = useStore((s) => s.units);
  const [rel, setRel] = useState<'parallel' | 'perpendicular' | 'equal'>('perpendicular');
  const [s1, setS1] = useState(0);
  const [s2, setS2] = useState(1);
  const list = d.constraints ?? [];
  const segs = Math.max(0, d.points.length - 1);
  const change = (next: C3[]) => {
    const patch = withConstraints(d, next);
    if (!patch) toast('That constraint conflicts with the others');
    else up(patch);
  };
  const dof = d.points.length >= 2 ? solve3d(d.points, list).dof : 0;
  const coord = (x: number) => (unit === 'in' ? fmtLen(x, 'in') : fmtMm(Number(fixed(x, 2))));
  return (
    <div className="sk3-constraints">
      <Group label="Points" right={d.points.length >= 2 ? (dof === 0 ? 'Fully constrained' : `${dof} DOF`) : null}>
        {d.points.map((pt, i) => {
          const fixedOn = list.some((c) => c.kind === 'fix' && c.a === i);
          return (
            <div key={i} className="row sk3-point">
              <span>P{i + 1}</span>
              <span className="value">{pt.map(coord).join(', ')}</span>
              <button
                type="button"
                className={fixedOn ? 'chip on' : 'chip'}
                title="Fix point"
                onClick={() => change(toggleConstraint(list, 'fix', i))}
              >
                ⚓
              </button>
            </div>
          );
        })}
      </Group>
      {segs >= 1 ? (
        <Group label="Segments">
          {Array.from({ length: segs }, (_, i) => (
            <SegmentRow key={i} i={i} d={d} list={list} change={change} />
          ))}
        </Group>
      ) : null}
      {segs >= 2 ? (
        <Group label="Relations">
          <div className="row">
            <select className="field" value={rel} onChange={(e) => setRel(e.target.value as typeof rel)}>
              {RELATIONS.map(([k, c]) => (
                <option key={k} value={k}>
                  {c}
                </option>
              ))}
            </select>
            <select className="field" value={s1} onChange={(e) => setS1(Number(e.target.value))}>
              {Array.from({ length: segs }, (_, i) => (
                <option key={i} value={i}>{`S${i + 1}`}</option>
              ))}
            </select>
            <select className="field" value={s2} onChange={(e) => setS2(Number(e.target.value))}>
              {Array.from({ length: segs }, (_, i) => (
                <option key={i} value={i}>{`S${i + 1}`}</option>
              ))}
            </select>
            <button
              type="button"
              className="btn"
              disabled={s1 === s2}
              onClick={() => change([...list, { id: newId('c3'), kind: rel, a: s1, b: s2 }])}
            >
              Add
            </button>
          </div>
          {list
            .filter((c) => c.b != null)
            .map((c) => (
              <div key={c.id} className="row">
                <span>
                  {RELATIONS.find(([k]) => k === c.kind)?.[1]} S{c.a + 1} · S{c.b! + 1}
                </span>
                <button
                  type="button"
                  className="chip"
                  title="Delete"
                  onClick={() => change(list.filter((x) => x.id !== c.id))}
                >
                  ×
                </button>
              </div>
            ))}
        </Group>
      ) : null}
      {segs >= 1 ? (
        <ActionButton
          label="Auto Constrain (snap to axes)"
          onClick={() => change(autoConstrain3d(d.points, list, () => newId('c3')))}
        />
      ) : null}
    </div>
  );
}

function SegmentRow({ i, d, list, change }: { i: number; d: Sketch3dFeature; list: C3[]; change: (n: C3[]) => void }) {
  const unit = useStore((s) => s.units);
  const length = list.find((c) => c.kind === 'length' && c.a === i);
  const shown = fmtLenEdit(length?.value ?? segLength(d.points, i), unit);
  const [text, setText] = useState<string | null>(null);
  const commit = () => {
    const t = (text ?? shown).trim();
    setText(null);
    const others = list.filter((c) => !(c.kind === 'length' && c.a === i));
    if (t === '') {
      if (length) change(others);
      return;
    }
    const v = evalLen(t, {}, unit);
    if (v === null || !(v > 0)) {
      toast('Enter a positive length');
      return;
    }
    change([...others, { id: length?.id ?? newId('c3'), kind: 'length', a: i, value: v }]);
  };
  return (
    <div className="row sk3-seg">
      <span>S{i + 1}</span>
      {AXIS_KINDS.map((k) => {
        const on = list.some((c) => c.kind === k && c.a === i);
        const letter = k.slice(-1);
        return (
          <button
            key={k}
            type="button"
            className={on ? `chip on ${AXIS_COLOR[k]}` : 'chip'}
            title={`Parallel to ${letter} axis`}
            onClick={() => change(toggleConstraint(list, k, i))}
          >
            ∥{letter}
          </button>
        );
      })}
      <input
        className={length ? 'field marked' : 'field'}
        {...ENTER_COMMITS}
        aria-label={`Length of S${i + 1}`}
        title="Length - type a value to dimension it, clear to remove"
        value={text ?? shown}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => setText(null)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') commit();
          else if (e.key === 'Escape') setText(null);
        }}
      />
      <span className="unit">{unit}</span>
      {length ? (
        <button
          type="button"
          className="chip"
          title="Remove length"
          onClick={() => change(list.filter((c) => c !== length))}
        >
          ×
        </button>
      ) : null}
    </div>
  );
}

function Sketch3d(p: BodyProps<'sketch3d'>) {
  const { d, up, pick, setPick } = p;
  const sel = useStore((s) => s.command?.sel);
  const unit = useStore((s) => s.units);
  const editing = pick === 'edit3d';
  const select = (i: number | undefined) => {
    useStore.getState().setCommandSel(i);
  };
  const switchMode = (m: 'point3d' | 'edit3d') => {
    setPick(m);
    select(undefined);
  };
  const setPoint = (i: number) => (v: V3) => up({ points: d.points.map((q, k) => (k === i ? v : q)) });
  const n = d.points.length;
  const lastPt = d.points[n - 1];
  return (
    <>
      <div className="seg">
        <button type="button" className={editing ? '' : 'on'} onClick={() => switchMode('point3d')}>
          Add points
        </button>
        <button type="button" className={editing ? 'on' : ''} onClick={() => switchMode('edit3d')}>
          Edit points
        </button>
      </div>
      {editing ? (
        <Hint>
          {`Click a point in the view (or its row here), then drag an arrow to move it along X / Y / Z, or a square to move it in that plane. Shift = ${unit === 'in' ? '0.01 in' : '0.1 mm'} steps.`}
        </Hint>
      ) : (
        <PickRow
          label="Points"
          count={n}
          {...modeRow(p, 'point3d')}
          onClear={() => up({ points: [], constraints: [] })}
        />
      )}
      {d.points.map((pt, i) => (
        <div
          key={i}
          className={editing && sel === i ? 'sk3-row selected' : 'sk3-row'}
          onClick={editing ? () => select(i) : undefined}
        >
          <Vec3Field label={`P${i + 1}`} value={pt} onChange={setPoint(i)} />
        </div>
      ))}
      {editing && sel != null && sel < n ? (
        <div className="buttons-row">
          <ActionButton
            label={`Delete P${sel + 1}`}
            onClick={() => {
              up(removeSketch3dPoint(d, sel));
              select(undefined);
            }}
          />
          <ActionButton label="Deselect" onClick={() => select(undefined)} />
        </div>
      ) : null}
      {!editing && n >= 1 ? (
        <ActionButton label="Remove last point" onClick={() => up(removeSketch3dPoint(d, n - 1))} />
      ) : null}
      <Sketch3dConstraints d={d} up={up} />
      <ActionButton
        label="+ Add point (+X 10)"
        onClick={() => up({ points: [...d.points, lastPt ? [lastPt[0] + 10, lastPt[1], lastPt[2]] : [0, 0, 0]] })}
      />
      <Hint>
        {(editing ? 'OK finishes the 3D sketch.' : 'OK when done adding: you can then move the points (edit mode).') +
          ' Use it as a Sweep or Pipe path (it need not be flat).'}
      </Hint>
    </>
  );
}

export const WORK_BODIES = {
  workPlane: WorkPlane,
  workAxis: WorkAxis,
  workPoint: WorkPoint,
  ucs: Ucs,
  sketch3d: Sketch3d,
} satisfies { [K in 'workPlane' | 'workAxis' | 'workPoint' | 'ucs' | 'sketch3d']: (p: BodyProps<K>) => unknown };
