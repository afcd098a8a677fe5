// The mesh environment's panel for meshes made from scratch: a primitive from its size, place and turn, a loft
// through ticked sketches, and a mirrored copy of the selected mesh.
import { useState } from 'react';
import { useStore } from '../model/store';
import type { SketchFeature, V3 } from '../model/types';
import type { PrimKind } from '../mesh/create';
import { createPrimitive, loftMesh, mirrorCopy } from '../mesh/store';
import { ActionButton, CheckList, Choice, Group, Hint, NumField } from './ui/controls';
import { Card } from './ui/cards';

export type CreateKind = PrimKind | 'loft';

export const CREATE_KINDS: readonly (readonly [CreateKind, string])[] = [
  ['box', 'Box'],
  ['cylinder', 'Cylinder'],
  ['cone', 'Cone'],
  ['sphere', 'Sphere'],
  ['torus', 'Torus'],
  ['loft', 'Loft'],
];

/** The labels of the size fields, per kind: the torus has two. */
export const SIZE_LABELS: Readonly<Record<PrimKind, readonly string[]>> = {
  box: ['Width X', 'Height Y', 'Depth Z'],
  cylinder: ['Ø X', 'Height Y', 'Ø Z'],
  cone: ['Bottom Ø', 'Height Y', 'Top Ø'],
  sphere: ['Ø X', 'Ø Y', 'Ø Z'],
  torus: ['Ring Ø', 'Tube Ø'],
};

export const CREATE_DEFAULTS = {
  size: [100, 100, 100] as V3,
  // a box standing on the ground
  pos: [0, 50, 0] as V3,
  rot: [0, 0, 0] as V3,
  segments: 32,
  color: '#c8ccd4',
  samples: 32,
};

/** The sketches a loft can go through: not suppressed, with a region that is not an island. */
export function loftableSketches(features: readonly { type: string }[]): SketchFeature[] {
  return features.filter(
    (f): f is SketchFeature =>
      f.type === 'sketch' && !(f as SketchFeature).suppressed && (f as SketchFeature).regions?.some((r) => !r.island),
  );
}

const with3 = (v: V3, i: number, x: number): V3 => v.map((c, k) => (k === i ? x : c)) as V3;

function Triple({
  label,
  labels,
  value,
  unit,
  onChange,
}: {
  label: string;
  labels: readonly string[];
  value: V3;
  unit: string;
  onChange: (v: V3) => void;
}) {
  return (
    <Group label={label}>
      {labels.map((l, i) => (
        <NumField key={l} label={l} unit={unit} value={value[i]} onChange={(x) => onChange(with3(value, i, x))} />
      ))}
    </Group>
  );
}

export function CreateMeshPanel() {
  const [kind, setKind] = useState<CreateKind>('box');
  const [size, setSize] = useState<V3>(CREATE_DEFAULTS.size);
  const [pos, setPos] = useState<V3>(CREATE_DEFAULTS.pos);
  const [rot, setRot] = useState<V3>(CREATE_DEFAULTS.rot);
  const [segments, setSegments] = useState(CREATE_DEFAULTS.segments);
  const [color, setColor] = useState(CREATE_DEFAULTS.color);
  const [name, setName] = useState('');
  const [ticked, setTicked] = useState<string[]>([]);
  const [samples, setSamples] = useState(CREATE_DEFAULTS.samples);
  const features = useStore((s) => s.features);
  const sketches = loftableSketches(features);
  // a ticked sketch that was deleted or suppressed since is no section any more
  const order = ticked.filter((id) => sketches.some((s) => s.id === id));
  const label = CREATE_KINDS.find(([k]) => k === kind)![1];

  const tick = (id: string, on: boolean) =>
    setTicked((t) => (on ? [...t.filter((x) => x !== id), id] : t.filter((x) => x !== id)));
  const caption = (s: SketchFeature) => {
    const at = order.indexOf(s.id);
    return at < 0 ? s.name : `${at + 1}. ${s.name}`;
  };

  return (
    <Card title="Create Mesh" right="from scratch">
      {/* a list rather than buttons: six kinds do not fit across the panel */}
      <Choice<CreateKind> label="Kind" value={kind} options={CREATE_KINDS} onChange={setKind} />
      <div className="row">
        <span>Name</span>
        <input
          className="field"
          aria-label="Name"
          placeholder="(automatic)"
          value={name}
          spellCheck={false}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => e.stopPropagation()}
        />
      </div>
      <div className="row">
        <span>Colour</span>
        <input
          type="color"
          className="field"
          aria-label="Colour"
          value={color}
          onChange={(e) => setColor(e.target.value)}
        />
      </div>
      {kind === 'loft' ? (
        <>
          <Group label="Sections (in loft order)">
            {sketches.length === 0 ? (
              <Hint>Draw closed cross-sections in sketches on parallel work planes first.</Hint>
            ) : (
              <CheckList items={sketches.map((s) => [s.id, caption(s)] as const)} checked={order} onToggle={tick} />
            )}
          </Group>
          <NumField
            label="Points / section"
            unit=""
            min={8}
            value={samples}
            onChange={(v) => setSamples(Math.round(v))}
          />
          <ActionButton
            label="Create loft mesh"
            disabled={order.length < 2}
            onClick={() => loftMesh(order, samples, color, name)}
          />
        </>
      ) : (
        <>
          <Triple label="Size" labels={SIZE_LABELS[kind]} value={size} unit="mm" onChange={setSize} />
          <Triple label="Position" labels={['X', 'Y', 'Z']} value={pos} unit="mm" onChange={setPos} />
          <Triple label="Rotation" labels={['X', 'Y', 'Z']} value={rot} unit="°" onChange={setRot} />
          {kind === 'box' ? null : (
            <NumField label="Segments" unit="" min={3} value={segments} onChange={(v) => setSegments(Math.round(v))} />
          )}
          <ActionButton
            label={`Create ${label}`}
            onClick={() => createPrimitive({ kind, size, pos, rot, segments, color }, name)}
          />
        </>
      )}
      <ActionButton label="Mirror copy of selected (cut plane)" onClick={() => mirrorCopy()} />
    </Card>
  );
}
