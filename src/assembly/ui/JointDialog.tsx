// The joint command's dialog: the picks by step, the motion, its axis, and the draft's position and values.
import { ActionButton, Group, Hint, PickRow, Seg, Toggle } from '../../components/ui/controls';
import { Icon } from '../../components/ui/Icons';
import { dofCount } from '../solve/solve';
import type { JointTool } from '../store/state';
import { DOFS, JOINT_LABEL, JOINT_TYPES, type JointAxis, type JointLimit, type V3 } from '../types';
import { ANIMATE_SECONDS } from './actions';
import { useActions } from './context';
import { CancelOk, DialogHead, Num, Problem } from './parts';
import { JOINT_ICON } from './tab';

const AS_BUILT_HINTS = [
  'Click component 1',
  'Click component 2',
  "Click the joint's position (a snap point)",
  'Set the motion, then OK',
];
const HINTS = [
  'Component 1 (it moves): click a snap point - face centre, circle centre, cylinder axis, edge, vertex',
  'Component 2: click the snap point component 1 goes to',
  'Choose the motion; Flip, Offset and Angle adjust the position',
];

/** The hint of a step of the joint command. */
export function jointHint(t: Pick<JointTool, 'asBuilt' | 'step'>): string {
  const list = t.asBuilt ? AS_BUILT_HINTS : HINTS;
  return list[Math.min(t.step, list.length - 1)];
}

export const isPlaced = (t: Pick<JointTool, 'asBuilt' | 'step'>) => t.step >= (t.asBuilt ? 3 : 2);

/** The limits a switched-on limit starts with. */
export const DEFAULT_LIMIT = { turn: { min: 0, max: 90 }, slide: { min: 0, max: 50 } } as const;

const AXES: [JointAxis, string][] = [
  ['x', 'X'],
  ['y', 'Y'],
  ['z', 'Z'],
];

export function JointDialog({
  tool,
  names,
  problem,
  animating,
}: {
  tool: JointTool;
  names: Record<string, string>;
  problem: string | null;
  animating: boolean;
}) {
  const act = useActions();
  const d = tool.draft;
  const placed = isPlaced(tool);
  const up = act.updateJointDraft;
  const title = tool.editId ? `Edit ${d.name}` : tool.asBuilt ? 'As-built Joint' : 'Joint';
  const pickName = (occ: string | undefined) => (occ && names[occ]) || 'select';
  const rotates = d.type === 'revolute' || d.type === 'cylindrical' || d.type === 'pinSlot';
  const slides = d.type === 'slider' || d.type === 'pinSlot';
  const limits = d.limits ?? [];
  const setLimit = (i: number, l: JointLimit | null) => {
    const next = DOFS[d.type].map((_, k) => (k === i ? l : (limits[k] ?? null)));
    up({ limits: next });
  };
  const offset = (k: number, v: number) => up({ offset: d.offset.map((x, i) => (i === k ? v : x)) as V3 });
  return (
    <div className="command-dialog asm-joint" data-step={tool.step}>
      <DialogHead
        icon={tool.asBuilt ? 'asBuilt' : 'joint'}
        title={title}
        state={placed ? (problem ? 'conflict' : 'preview') : undefined}
      />
      <Hint>{jointHint(tool)}</Hint>
      <PickRow
        label="Component 1"
        count={0}
        text={pickName(tool.occA)}
        active={tool.step === 0}
        onActivate={() => !tool.asBuilt && !tool.editId && tool.step > 0 && act.jointStepBack()}
      />
      <PickRow label="Component 2" count={0} text={pickName(tool.occB)} active={tool.step === 1} />
      {tool.asBuilt ? (
        <PickRow label="Position" count={0} text={tool.step > 2 ? 'picked' : 'select'} active={tool.step === 2} />
      ) : null}
      <Group label="Motion">
        <div className="joint-types">
          {JOINT_TYPES.map((t) => (
            <button
              key={t}
              type="button"
              className={`btn joint-type${d.type === t ? ' on' : ''}`}
              aria-pressed={d.type === t}
              onClick={() => up({ type: t })}
            >
              <Icon name={JOINT_ICON[t]} size={16} />
              {JOINT_LABEL[t]}
            </button>
          ))}
        </div>
      </Group>
      {rotates ? (
        <div className="row">
          <span>{d.type === 'cylindrical' ? 'Axis' : 'Rotate about'}</span>
          <Seg value={d.rotAxis ?? 'z'} options={AXES} onChange={(v) => up({ rotAxis: v })} />
        </div>
      ) : null}
      {slides ? (
        <div className="row">
          <span>Slide along</span>
          <Seg
            value={d.slideAxis ?? (d.type === 'pinSlot' ? 'x' : 'z')}
            options={AXES}
            onChange={(v) => up({ slideAxis: v })}
          />
        </div>
      ) : null}
      {placed ? (
        <>
          <div>
            <ActionButton label="Flip" onClick={() => up({ flip: !d.flip })} />
            {dofCount(d) > 0 ? (
              <ActionButton
                label={animating ? 'Stop' : 'Animate'}
                onClick={() => (animating ? act.stopAnimation() : act.animateJoint(null, ANIMATE_SECONDS))}
              />
            ) : null}
          </div>
          <Num label="Angle" unit="°" value={d.angle} onChange={(v) => up({ angle: v })} />
          <Group label="Offset">
            {(['X', 'Y', 'Z'] as const).map((n, k) => (
              <Num key={n} label={n} value={d.offset[k]} onChange={(v) => offset(k, v)} />
            ))}
          </Group>
          {DOFS[d.type].map((dof, i) => {
            const lim = limits[i];
            const unit = dof.turns ? '°' : 'mm';
            return (
              <Group key={dof.name} label={dof.name}>
                <Num
                  label="Value"
                  unit={unit}
                  value={d.values[i] ?? 0}
                  onChange={(v) => up({ values: d.values.map((x, k) => (k === i ? v : x)) })}
                />
                <Toggle
                  label="Limits"
                  value={!!lim}
                  onChange={(on) =>
                    setLimit(i, on ? { ...(dof.turns ? DEFAULT_LIMIT.turn : DEFAULT_LIMIT.slide) } : null)
                  }
                />
                {lim ? (
                  <>
                    <Num
                      label="Min"
                      unit={unit}
                      value={lim.min ?? 0}
                      onChange={(v) => setLimit(i, { ...lim, min: v })}
                    />
                    <Num
                      label="Max"
                      unit={unit}
                      value={lim.max ?? 0}
                      onChange={(v) => setLimit(i, { ...lim, max: v })}
                    />
                  </>
                ) : null}
              </Group>
            );
          })}
        </>
      ) : null}
      <Problem text={problem} />
      <CancelOk cancel={act.cancelTool} ok={act.okTool} okDisabled={!placed} />
    </div>
  );
}
