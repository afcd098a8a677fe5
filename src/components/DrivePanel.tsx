// The Drive Constraint card: choose a driving dimension, sweep it, and link bodies to the mechanism's lines
// and points so they move with it; the model returns to rest when the card closes.
import { useEffect, useMemo, useReducer, useState } from 'react';
import { useStore } from '../model/store';
import { liveView } from '../environments/registry';
import { linkOf, relinkBody } from '../viewport/drivePose';
import { drivableDims, firstDim, ModelDrive, motionRefs } from '../viewport/modelDrive';
import { windowClock } from '../viewport/sketch/driveRun';
import type { DriveFields } from '../sketch/drive';
import { Card } from './ui/cards';
import { Group, Hint, Row } from './ui/controls';

const NO_DIMENSION = 'Add a driving dimension (e.g. the crank angle) to a mechanism sketch first.';
const LINK_HINT =
  'A body linked to a line turns and moves with it; linked to a point it slides with it. The model returns to its rest pose when the panel closes.';

/** The four stepping buttons and the progress bar, shared with the sketch editor's drive panel. */
export function DriveButtons({
  drive,
}: {
  drive: { forward(): void; reverse(): void; pause(): void; toStart(): void; progress(): number };
}) {
  return (
    <>
      <div className="drive-buttons row">
        <button type="button" className="chip" title="Reverse" onClick={() => drive.reverse()}>
          ◀
        </button>
        <button type="button" className="chip" title="Pause" onClick={() => drive.pause()}>
          ❚❚
        </button>
        <button type="button" className="chip" title="Forward" onClick={() => drive.forward()}>
          ▶
        </button>
        <button type="button" className="chip" title="Back to start" onClick={() => drive.toStart()}>
          ⟲
        </button>
      </div>
      <div className="drive-progress">
        <div className="drive-progress-bar" style={{ width: `${Math.round(drive.progress() * 1000) / 10}%` }} />
      </div>
    </>
  );
}

/** A typed drive field: the text is kept as typed and read when the drive steps. */
export function DriveField({
  label,
  value,
  unit,
  onChange,
}: {
  label: string;
  value: string;
  unit?: string;
  onChange: (v: string) => void;
}) {
  return (
    <Row label={label}>
      <span className="field-wrap">
        <input
          className="field"
          aria-label={label}
          value={value}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={(e) => e.stopPropagation()}
        />
        {unit ? <span className="unit">{unit}</span> : null}
      </span>
    </Row>
  );
}

export function DrivePanel() {
  const features = useStore((s) => s.features);
  const unit = useStore((s) => s.units);
  const motion = useStore((s) => s.motion);
  const bodies = useStore((s) => s.result?.bodies) ?? [];
  const dims = useMemo(() => drivableDims(features, unit), [features, unit]);
  const [key, setKey] = useState<string | null>(() => firstDim(dims, motion?.sketch ?? null)?.key ?? null);
  const dim = dims.find((d) => d.key === key) ?? firstDim(dims, motion?.sketch ?? null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const drive = useMemo(
    () =>
      dim
        ? new ModelDrive(
            dim,
            windowClock,
            (m) => liveView('scene')?.setBodyTransforms(m),
            () => useStore.getState().units,
          )
        : null,
    [dim?.key],
  );
  useEffect(() => {
    if (!drive) return;
    const off = drive.onChange(redraw);
    return () => {
      off();
      drive.close();
    };
  }, [drive]);
  useEffect(() => {
    drive?.showPose();
  }, [drive, motion, bodies]);

  const close = () => useStore.getState().setPanel('props');
  if (!dim || !drive) {
    return (
      <Card title="Drive Constraint" onClose={close}>
        <Hint>{NO_DIMENSION}</Hint>
      </Card>
    );
  }
  const f = drive.fields;
  const set = (patch: Partial<DriveFields>) => drive.setFields(patch);
  const isAngle = dim.con.kind === 'angle';
  const refs = motionRefs(dim.sketch.sketch, unit);
  const choose = (i: number, at: number) => {
    const r = at < 0 ? null : refs[at];
    const next = relinkBody(motion, dim.sketch.id, i, r ? { ref: r.ref, kind: r.kind } : null, bodies);
    useStore.getState().setMotion(next);
  };
  return (
    <Card title="Drive Constraint" onClose={close}>
      <Row label="Dimension">
        <select
          className="field"
          aria-label="Dimension"
          value={dim.key}
          onChange={(e) => setKey(e.target.value)}
          onKeyDown={(e) => e.stopPropagation()}
        >
          {dims.map((d) => (
            <option key={d.key} value={d.key}>
              {d.label}
            </option>
          ))}
        </select>
      </Row>
      <DriveField label="Start" value={f.start} unit={isAngle ? '°' : unit} onChange={(v) => set({ start: v })} />
      <DriveField label="End" value={f.end} unit={isAngle ? '°' : unit} onChange={(v) => set({ end: v })} />
      <DriveField label="Steps" value={f.steps} onChange={(v) => set({ steps: v })} />
      <DriveField label="Repetitions" value={f.repeat} onChange={(v) => set({ repeat: v })} />
      <DriveButtons drive={drive} />
      <Group label={`Bodies follow ${dim.sketch.name}`}>
        {bodies.map((_b, i) => {
          const link = linkOf(motion, dim.sketch.id, i, bodies);
          const at = link ? refs.findIndex((r) => r.ref === link.ref && r.kind === link.kind) : -1;
          return (
            <Row key={i} label={`Body ${i + 1}`}>
              <select
                className="field"
                aria-label={`Body ${i + 1}`}
                value={String(at)}
                onChange={(e) => choose(i, Number(e.target.value))}
                onKeyDown={(e) => e.stopPropagation()}
              >
                <option value="-1">Fixed</option>
                {refs.map((r, k) => (
                  <option key={r.ref} value={String(k)}>
                    {r.label}
                  </option>
                ))}
              </select>
            </Row>
          );
        })}
      </Group>
      <Hint>{LINK_HINT}</Hint>
    </Card>
  );
}
