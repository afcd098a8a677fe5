// Edit Form's panel: the form's state, the selection filter, the selection's place, turn and scale,
// the manipulator's axes, symmetry, display, and Cancel and Finish Form.
import { useState } from 'react';
import { ActionButton, Group, Hint, NumField } from '../components/ui/controls';
import type { V3 } from '../model/types';
import { formActions as A, useForm, type SelFilter } from './store';
import { isClosed, selVerts, type Cage } from './cage';
import { applyXf, type Xf } from './manip';
import { Choices, FormCard, SymmetryControls, selectionText } from './panelParts';

const WORLD: [V3, V3, V3] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];

const round4 = (x: number) => Math.round(x * 1e4) / 1e4;

/** The mean of some vertices of a cage. */
export function centroid(c: Cage, verts: number[]): V3 {
  const sum: V3 = [0, 0, 0];
  for (const v of verts) for (let i = 0; i < 3; i++) sum[i] += c.verts[v][i];
  return sum.map((x) => x / Math.max(1, verts.length)) as V3;
}

/** Applies one transform about the centroid to the selected vertices, as one undo step. */
export function transformSelection(xf: Xf | ((p: V3, centre: V3) => V3)): void {
  const s = useForm.getState();
  const verts = selVerts(s.cage, s.sel);
  if (!verts.length) return;
  const c = centroid(s.cage, verts);
  const moved = new Map<number, V3>();
  for (const v of verts) {
    const p = s.cage.verts[v];
    moved.set(v, typeof xf === 'function' ? xf(p, c) : applyXf(xf, p, c, WORLD));
  }
  A.moveTo(s.cage, moved, true);
}

/** The hint under the head: the face count, whether the form closes into a solid, and how to work. */
export function formStateText(c: Cage): string {
  return (
    `${c.faces.length} faces · ${isClosed(c) ? 'closed → solid body' : 'open → surface body'}. Click vertices, ` +
    'edges or faces (Shift adds, Ctrl removes, drag a box, double-click for a loop), then drag the manipulator. ' +
    'Alt + drag extrudes faces / open edges.'
  );
}

const FILTERS: readonly (readonly [SelFilter, string])[] = [
  ['all', 'All'],
  ['vertex', 'Vertex'],
  ['edge', 'Edge'],
  ['face', 'Face'],
  ['body', 'Body'],
];

function SelectionGroup() {
  const cage = useForm((s) => s.cage);
  const sel = useForm((s) => s.sel);
  const space = useForm((s) => s.space);
  const [axis, setAxis] = useState<'X' | 'Y' | 'Z'>('Z');
  const [angle, setAngle] = useState(15);
  const [factor, setFactor] = useState(1.2);
  const verts = selVerts(cage, sel);
  if (!verts.length) return <Hint>Nothing selected. Pick a shape on the Form tab to add another body.</Hint>;
  const c = centroid(cage, verts);
  const ax = WORLD['XYZ'.indexOf(axis)];
  return (
    <>
      <Group label={`Selection: ${selectionText(sel)}`}>
        {(['X', 'Y', 'Z'] as const).map((a, i) => (
          <NumField
            key={a}
            label={a}
            value={round4(c[i])}
            onChange={(v) => transformSelection((p: V3) => p.map((x, j) => (j === i ? x + v - c[i] : x)) as V3)}
          />
        ))}
      </Group>
      <Group label="Rotate / scale about the selection centre">
        <Choices
          value={axis}
          options={[
            ['X', 'X'],
            ['Y', 'Y'],
            ['Z', 'Z'],
          ]}
          onChange={setAxis}
        />
        <NumField label="Angle" unit="°" value={angle} onChange={setAngle} />
        <ActionButton
          label="Rotate"
          onClick={() => transformSelection({ kind: 'r', axis: ax, angle: (angle * Math.PI) / 180 })}
        />
        <NumField label="Scale" unit="×" min={0.001} value={factor} onChange={setFactor} />
        <ActionButton label="Scale" onClick={() => transformSelection({ kind: 's', f: [factor, factor, factor] })} />
      </Group>
      <Group label="Manipulator axes">
        <Choices
          value={space}
          options={[
            ['auto', 'Face normal'],
            ['world', 'World'],
          ]}
          onChange={(v) => A.setSpace(v)}
        />
      </Group>
    </>
  );
}

export function EditFormPanel() {
  const name = useForm((s) => s.name);
  const cage = useForm((s) => s.cage);
  const filter = useForm((s) => s.filter);
  const sym = useForm((s) => s.sym);
  const display = useForm((s) => s.display);
  return (
    <FormCard
      icon="fEdit"
      title="Edit Form"
      right={name}
      buttons={
        <>
          <button type="button" className="btn" title="Discard the changes of this form session" onClick={A.cancel}>
            Cancel
          </button>
          <button type="button" className="btn primary" onClick={A.finish}>
            Finish Form
          </button>
        </>
      }
    >
      <Hint>{formStateText(cage)}</Hint>
      <Group label="Selection filter">
        <Choices value={filter} options={FILTERS} onChange={(f) => A.setFilter(f)} />
      </Group>
      <SelectionGroup />
      <SymmetryControls sym={sym} circular onChange={(s) => A.setSym(s)} />
      <Group label="Display">
        <Choices
          value={display}
          options={[
            ['smooth', 'Smooth (Alt+3)'],
            ['box', 'Box (Alt+1)'],
          ]}
          onChange={(d) => A.setDisplay(d)}
        />
      </Group>
    </FormCard>
  );
}
