// The move and drive commands' dialogs.
import { useState } from 'react';
import { ActionButton, Choice, Group, Hint } from '../../components/ui/controls';
import { fmtLen, unitLabel } from '../../model/units';
import { mul, rotation, translation, type AxisIndex } from '../solve/matrix';
import type { DriveTool, MoveTool } from '../store/state';
import { jointDofs, jointLabel, type AsmDoc, type V3 } from '../types';
import { movableJoints } from '../store';
import { ANIMATE_SECONDS } from './actions';
import { useActions } from './context';
import { CancelOk, DialogHead, Num } from './parts';

/** A placement's translation in the document unit: "x · y · z". */
export function positionText(T: readonly number[]): string {
  return [T[12], T[13], T[14]].map((v) => fmtLen(v)).join(' · ');
}

/** A rotation of `deg` about a world axis through the point c. */
export function rotationAbout(axis: AxisIndex, deg: number, c: V3): number[] {
  return mul(mul(translation(c), rotation(axis, deg)), translation([-c[0], -c[1], -c[2]]));
}

export function MoveDialog({ tool, doc }: { tool: MoveTool; doc: AsmDoc }) {
  const act = useActions();
  const [by, setBy] = useState<V3>([0, 0, 0]);
  const [turn, setTurn] = useState<V3>([0, 0, 0]);
  const moved = tool.occs.flatMap((id) => doc.occurrences.filter((o) => o.id === id));
  const first = moved[0];
  return (
    <div className="command-dialog asm-move">
      <DialogHead icon="move" title="Move" state={moved.map((o) => o.name).join(', ')} />
      <Hint>
        Drag the arrows in the view, or type a distance. Jointed components only move as their joints allow; a grounded
        one stays.
      </Hint>
      {first ? (
        <div className="row">
          <span>Position (origin)</span>
          <span className="value">{`${positionText(first.T)} ${unitLabel()}`}</span>
        </div>
      ) : null}
      <Group label="Translate by">
        {(['X', 'Y', 'Z'] as const).map((n, k) => (
          <Num key={n} label={n} value={by[k]} onChange={(v) => setBy(by.map((x, i) => (i === k ? v : x)) as V3)} />
        ))}
        <ActionButton
          label="Apply translation"
          onClick={() => {
            act.moveBy(tool.occs, translation(by));
            setBy([0, 0, 0]);
          }}
        />
      </Group>
      <Group label="Rotate about (component origin)">
        {(['X', 'Y', 'Z'] as const).map((n, k) => (
          <Num
            key={n}
            label={n}
            unit="°"
            value={turn[k]}
            onChange={(v) => setTurn(turn.map((x, i) => (i === k ? v : x)) as V3)}
          />
        ))}
        {(['X', 'Y', 'Z'] as const).map((n, k) => (
          <ActionButton
            key={n}
            label={`Rotate ${n}`}
            disabled={turn[k] === 0 || !first}
            onClick={() =>
              first &&
              act.moveBy(tool.occs, rotationAbout(k as AxisIndex, turn[k], [first.T[12], first.T[13], first.T[14]]))
            }
          />
        ))}
      </Group>
      <CancelOk cancel={act.cancelTool} ok={act.okTool} />
    </div>
  );
}

/** A driven value's slider range and step: its limits, else a half turn or 100 mm either way. */
export function driveRange(turns: boolean, limit: { min?: number; max?: number } | null | undefined) {
  return {
    min: limit?.min ?? (turns ? -180 : -100),
    max: limit?.max ?? (turns ? 180 : 100),
    step: turns ? 1 : 0.5,
  };
}

export function DriveDialog({ tool, doc, animating }: { tool: DriveTool; doc: AsmDoc; animating: boolean }) {
  const act = useActions();
  const movable = movableJoints(doc.joints);
  const j = movable.find((x) => x.id === tool.joint) ?? movable[0];
  const set = (i: number, v: number) =>
    j &&
    act.setJointValues(
      j.id,
      jointDofs(j.type).map((_, k) => (k === i ? v : (j.values[k] ?? 0))),
    );
  return (
    <div className="command-dialog asm-drive">
      <DialogHead icon="drive" title="Drive Joints" />
      <Choice
        label="Joint"
        value={j?.id ?? ''}
        options={movable.map((x) => [x.id, `${x.name} (${jointLabel(x.type)})`] as const)}
        onChange={(id) => act.setDriveJoint(id)}
      />
      {j
        ? jointDofs(j.type).map((dof, i) => {
            const r = driveRange(dof.turns, j.limits?.[i]);
            const v = j.values[i] ?? 0;
            return (
              <Group key={dof.name} label={dof.name}>
                <input
                  type="range"
                  className="drive-slider"
                  aria-label={`${dof.name} slider`}
                  min={r.min}
                  max={r.max}
                  step={r.step}
                  value={v}
                  onChange={(e) => set(i, Number(e.target.value))}
                />
                <Num label="Value" unit={dof.turns ? '°' : 'mm'} value={v} onChange={(x) => set(i, x)} />
              </Group>
            );
          })
        : null}
      <ActionButton
        label={animating ? 'Stop' : 'Animate'}
        disabled={!j}
        onClick={() => (animating ? act.stopAnimation() : j && act.animateJoint(j.id, ANIMATE_SECONDS))}
      />
      <CancelOk cancel={act.cancelTool} ok={act.okTool} />
    </div>
  );
}
