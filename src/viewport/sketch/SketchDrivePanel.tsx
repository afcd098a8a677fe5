// The sketch editor's drive panel: one dimension of the open sketch swept from Start to End, drawn over the
// view; pointer and key events inside it stay in the panel.
import { useEffect, useReducer } from 'react';
import { useStore } from '../../model/store';
import { currentDrive, onDriveChange, stopDrive } from './constraintTools';
import { DriveButtons, DriveField } from '../../components/DrivePanel';
import '../../styles/sketchTools.css';

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

export function SketchDrivePanel() {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const unit = useStore((s) => s.units);
  useEffect(() => onDriveChange(redraw), []);
  const drive = currentDrive();
  useEffect(() => drive?.onChange(redraw), [drive]);
  if (!drive) return null;
  const c = drive.dimension;
  const angle = c.kind === 'angle';
  const f = drive.fields;
  return (
    <div
      className="drive-panel"
      onPointerDown={stop}
      onPointerUp={stop}
      onPointerMove={stop}
      onWheel={stop}
      onKeyDown={stop}
      onDoubleClick={stop}
    >
      <div className="card-title">
        <span>Drive {c.name ?? 'dimension'}</span>
        <span className="card-right">{angle ? 'angle' : 'length'}</span>
        <button type="button" className="chip" title="Close" aria-label="Close" onClick={() => stopDrive(true)}>
          ×
        </button>
      </div>
      <DriveField
        label="Start"
        value={f.start}
        unit={angle ? '°' : unit}
        onChange={(v) => drive.setFields({ start: v })}
      />
      <DriveField label="End" value={f.end} unit={angle ? '°' : unit} onChange={(v) => drive.setFields({ end: v })} />
      <DriveField label="Steps" value={f.steps} unit="per run" onChange={(v) => drive.setFields({ steps: v })} />
      <DriveField label="Repeat" value={f.repeat} unit="times" onChange={(v) => drive.setFields({ repeat: v })} />
      <label className="row">
        <input type="checkbox" checked={!!f.back} onChange={(e) => drive.setFields({ back: e.target.checked })} />
        <span>Start → End → Start</span>
      </label>
      <DriveButtons drive={drive} />
    </div>
  );
}
