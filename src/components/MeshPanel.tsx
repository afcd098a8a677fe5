// The mesh environment's side panel when no command runs: the selected mesh's read-outs, the parameters
// of the mesh operations, and the operations that act on the selected mesh.
import { useMemo } from 'react';
import { useMesh, type MeshAxis, type MeshParams } from '../mesh/store';
import { workedOutOffThread } from '../mesh/shadingOffThread';
import { holeCount, meshStats } from '../mesh/ops';
import { grouped } from '../model/units';
import { commandOf, useEnvironments, type CommandId } from '../environments/registry';
import { ActionButton, Group, Hint, NumField, Seg, Toggle } from './ui/controls';
import { unavailableText } from './ui/commands';
import { Card, Stat } from './ui/cards';

/** The title's right side: the running operation, else the count of meshes. */
export function meshCountText(count: number, busy: string | null): string {
  if (busy) return `${busy}…`;
  return `${count} ${count === 1 ? 'mesh' : 'meshes'}`;
}

/** The stored share of a typed "Reduce to" percentage: above 100 % keeps every triangle. */
export function reduceShare(percent: number): number {
  return Math.min(percent, 100) / 100;
}

const OPERATIONS: readonly (readonly [CommandId, string])[] = [
  ['mesh.repair', 'Repair'],
  ['mesh.fillHoles', 'Fill holes'],
  ['mesh.sectionToSketch', 'Section → sketch'],
];

function OperationButton({ id, label }: { id: CommandId; label: string }) {
  // redraws when an environment registers the operation
  const run = useEnvironments(() => commandOf(id)) as (() => void) | undefined;
  return run ? (
    <ActionButton label={label} onClick={run} />
  ) : (
    <ActionButton label={label} onClick={() => {}} disabled title={unavailableText(label)} />
  );
}

export function MeshPanel() {
  const meshes = useMesh((s) => s.meshes);
  const selected = useMesh((s) => s.selected);
  const busy = useMesh((s) => s.busy);
  const p = useMesh((s) => s.params);
  const set = (patch: Partial<MeshParams>) => useMesh.getState().setParams(patch);
  const entry = meshes.find((m) => m.id === selected);
  // counted once a mesh, not on every redraw of the panel: on a mesh of a million triangles it takes seconds, so a
  // large mesh's count is worked out off the page's thread and shown once it comes
  const holes = useMemo(
    () => (entry ? (entry.holes ?? (workedOutOffThread(entry.mesh) ? null : holeCount(entry.mesh))) : 0),
    [entry],
  );
  const right = meshCountText(meshes.length, busy);
  if (!entry) {
    return (
      <Card title="Mesh" right={right}>
        <Hint>
          Import a scan or model (STL, OBJ, PLY, glTF, GLB) with <b>Import Mesh</b>, then click it to select.
        </Hint>
      </Card>
    );
  }
  return (
    <Card title="Mesh" right={right}>
      <div className="stats">
        <Stat label="Triangles" value={grouped(meshStats(entry.mesh).triangles)} />
        {holes === null ? (
          <Stat label="Holes" value="…" sub="counting" />
        ) : (
          <Stat label="Holes" value={holes} sub={holes > 0 ? 'open' : 'watertight'} tone={holes > 0 ? 'bad' : 'ok'} />
        )}
      </div>
      <NumField
        label="Reduce to"
        unit="%"
        min={1}
        value={Math.round(p.reduce * 100)}
        onChange={(v) => set({ reduce: reduceShare(v) })}
      />
      <NumField
        label="Smooth passes"
        unit="×"
        min={1}
        value={p.smoothIter}
        onChange={(v) => set({ smoothIter: Math.round(v) })}
      />
      <NumField label="Scale factor" unit="×" min={0.0001} value={p.scale} onChange={(scale) => set({ scale })} />
      <Group label="Plane (cut / section)">
        <Seg<MeshAxis>
          value={p.axis}
          options={[
            ['X', 'X'],
            ['Y', 'Y'],
            ['Z', 'Z'],
          ]}
          onChange={(axis) => set({ axis })}
        />
        <Toggle label="Flip" title="Flip side kept by Plane Cut" value={p.flip} onChange={(flip) => set({ flip })} />
      </Group>
      <NumField label="Plane offset" value={p.offset} onChange={(offset) => set({ offset })} />
      <NumField
        label="Section tolerance"
        min={0.001}
        value={p.tolerance}
        onChange={(tolerance) => set({ tolerance })}
      />
      <div className="buttons-row">
        {OPERATIONS.map(([id, label]) => (
          <OperationButton key={id} id={id} label={label} />
        ))}
      </div>
      <Group label="Scan to CAD">
        <ul className="tips">
          <li>Repair → Fill Holes → Reduce for clean, light meshes.</li>
          <li>Section to Sketch turns a slice of the scan into an editable sketch to extrude or revolve.</li>
          <li>Fit Plane / Fit Cylinder create work planes and axes on scanned faces and bores.</li>
        </ul>
      </Group>
    </Card>
  );
}
