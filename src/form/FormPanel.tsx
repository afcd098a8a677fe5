// The form environment's side panel: placing a primitive, drawing a face, or Edit Form.
import { Group, Hint, Toggle } from '../components/ui/controls';
import { Icon } from '../components/ui/Icons';
import { formActions as A, useForm, type FormTool } from './store';
import { PRIM_KINDS } from './FormTab';
import { Choices, FormCard, FormNum, PlaneChoice, SymmetryControls, faceCount, planeName } from './panelParts';
import { EditFormPanel } from './EditFormPanel';
import type { PrimKind } from './cage';
import { ORIGIN_PLANES as ORIGIN, type V3 } from '../model/types';

/** The labels of each kind's size entries and face counts, in the order of its parameters. */
export const SIZE_LABELS: Record<PrimKind, readonly string[]> = {
  box: ['Length', 'Width', 'Height'],
  plane: ['Length', 'Width'],
  cylinder: ['Diameter', 'Height'],
  sphere: ['Diameter'],
  torus: ['Ring diameter', 'Tube diameter'],
  quadball: ['Diameter'],
};

export const FACE_LABELS: Record<PrimKind, readonly string[]> = {
  box: ['Length faces', 'Width faces', 'Height faces'],
  plane: ['Length faces', 'Width faces'],
  cylinder: ['Faces around', 'Height faces'],
  sphere: ['Faces around', 'Height faces'],
  torus: ['Ring faces', 'Tube faces'],
  quadball: ['Faces per side'],
};

const ROUND: ReadonlySet<PrimKind> = new Set(['cylinder', 'sphere', 'torus']);

const withEntry = (v: V3, i: number, x: number): V3 => v.map((y, j) => (j === i ? x : y)) as V3;

function PrimPanel({ tool }: { tool: Extract<FormTool, { kind: 'prim' }> }) {
  const name = useForm((s) => s.name);
  const hasFaces = useForm((s) => s.cage.faces.length > 0);
  const p = tool.params;
  const kind = PRIM_KINDS.find((k) => k.kind === p.kind)!;
  const named = planeName(tool.plane);
  return (
    <FormCard
      icon={kind.icon}
      title={kind.label}
      right={name}
      buttons={
        <>
          <button type="button" className="btn" onClick={() => (hasFaces ? A.cancelTool() : A.cancel())}>
            Cancel <kbd>Esc</kbd>
          </button>
          <button type="button" className="btn primary" onClick={() => A.okTool()}>
            OK <kbd>Enter</kbd>
          </button>
        </>
      }
    >
      <div className="seg form-kinds">
        {PRIM_KINDS.map((k) => (
          <button
            key={k.kind}
            type="button"
            title={k.label}
            aria-label={k.label}
            className={k.kind === p.kind ? 'on' : ''}
            onClick={() => A.startPrim(k.kind)}
          >
            <Icon name={k.icon} size={16} />
          </button>
        ))}
      </div>
      <Group label="Placement">
        <PlaneChoice
          plane={tool.plane}
          onChange={(plane) => A.setTool({ plane })}
          extra={
            named ? null : (
              <button type="button" className="on">
                Face
              </button>
            )
          }
        />
        {(['X', 'Y', 'Z'] as const).map((a, i) => (
          <FormNum
            key={a}
            label={`Centre ${a}`}
            value={tool.center[i]}
            onChange={(v) => A.setTool({ center: withEntry(tool.center, i, v) })}
          />
        ))}
        <Hint>…or click a face of the model / a point on the plane to place it there</Hint>
      </Group>
      <Group label="Dimensions">
        {SIZE_LABELS[p.kind].map((label, i) => (
          <FormNum
            key={label}
            label={label}
            min={0.001}
            value={p.size[i]}
            onChange={(v) => A.setTool({ params: { ...p, size: withEntry(p.size, i, v) } })}
          />
        ))}
      </Group>
      <Group label="Faces">
        {FACE_LABELS[p.kind].map((label, i) => (
          <FormNum
            key={label}
            label={label}
            unit=""
            min={1}
            value={p.faces[i]}
            onChange={(v) => A.setTool({ params: { ...p, faces: withEntry(p.faces, i, faceCount(v)) } })}
          />
        ))}
        {p.kind === 'cylinder' ? (
          <Toggle label="Closed ends" value={p.caps} onChange={(caps) => A.setTool({ params: { ...p, caps } })} />
        ) : null}
      </Group>
      {/* the first primitive decides the form's symmetry */}
      {hasFaces ? null : (
        <SymmetryControls sym={tool.sym} circular={ROUND.has(p.kind)} onChange={(sym) => A.setTool({ sym })} />
      )}
    </FormCard>
  );
}

function FacePanel({ tool }: { tool: Extract<FormTool, { kind: 'face' }> }) {
  return (
    <FormCard
      icon="fFace"
      title="Face"
      right={`${tool.pts.length} / 4 corners`}
      buttons={
        <button type="button" className="btn" onClick={() => A.cancelTool()}>
          Done <kbd>Esc</kbd>
        </button>
      }
    >
      <Hint>
        Click four corners. Clicking an existing vertex connects the new face to it (build a form face by face).
      </Hint>
      <Group label="Plane for free corners">
        <Choices
          value={planeName(tool.plane) ?? 'XY'}
          options={[
            ['XY', 'XY'],
            ['XZ', 'XZ'],
            ['YZ', 'YZ'],
          ]}
          onChange={(n) => A.setFaceTool({ plane: structuredClone(ORIGIN[n]) })}
        />
      </Group>
    </FormCard>
  );
}

/** The panel for what the session is doing now. */
export function FormPanel() {
  const tool = useForm((s) => s.tool);
  const active = useForm((s) => s.active);
  if (!active) return null;
  if (tool?.kind === 'prim') return <PrimPanel tool={tool} />;
  if (tool?.kind === 'face') return <FacePanel tool={tool} />;
  return <EditFormPanel />;
}
