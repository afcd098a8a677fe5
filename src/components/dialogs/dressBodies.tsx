// The bodies of the dialogs of features that dress picked edges and faces: fillet, chamfer, shell, face draft,
// thicken and delete face.
import type { SubRef, V3 } from '../../model/types';
import { ActionButton, BodyPicker, Group, Hint, NumField, PickRow, Seg } from '../ui/controls';
import { modeRow, type BodyProps } from '../dialogParts';

/** A list of picked edges or faces, always shown active. */
function RefList({
  label,
  list,
  mode,
  onClear,
  p,
}: {
  label: string;
  list: SubRef[];
  mode: 'edge' | 'face';
  onClear: () => void;
  p: BodyProps;
}) {
  return <PickRow label={label} count={list.length} active onActivate={() => p.setPick(mode)} onClear={onClear} />;
}

export function Fillet(p: BodyProps<'fillet'>) {
  const { d, up } = p;
  return (
    <>
      <RefList label="Edges" list={d.edges} mode="edge" onClear={() => up({ edges: [] })} p={p as BodyProps} />
      <NumField label="Radius" value={d.radius} min={0.0001} onChange={(radius) => up({ radius })} />
    </>
  );
}

export function Chamfer(p: BodyProps<'chamfer'>) {
  const { d, up } = p;
  return (
    <>
      <RefList label="Edges" list={d.edges} mode="edge" onClear={() => up({ edges: [] })} p={p as BodyProps} />
      <NumField label="Distance" value={d.distance} min={0.0001} onChange={(distance) => up({ distance })} />
    </>
  );
}

export function Shell(p: BodyProps<'shell'>) {
  const { d, up } = p;
  return (
    <>
      <RefList label="Remove faces" list={d.faces} mode="face" onClear={() => up({ faces: [] })} p={p as BodyProps} />
      <NumField label="Thickness" value={d.thickness} min={0.0001} onChange={(thickness) => up({ thickness })} />
    </>
  );
}

const neg = (v: V3): V3 => [0 - v[0], 0 - v[1], 0 - v[2]];

export function FaceDraft(p: BodyProps<'draft'>) {
  const { d, up } = p;
  return (
    <>
      <PickRow label="Faces" count={d.faces.length} {...modeRow(p, 'face')} onClear={() => up({ faces: [] })} />
      <PickRow label="Fixed plane" count={1} {...modeRow(p, 'fixedPlane')} text="pull = plane normal" />
      <NumField label="Draft angle" unit="°" value={d.angle} onChange={(angle) => up({ angle })} />
      <ActionButton label="Flip pull direction" onClick={() => up({ pull: neg(d.pull) })} />
    </>
  );
}

export function Thicken(p: BodyProps<'thicken'>) {
  const { d, up } = p;
  return (
    <>
      <Group label="Mode">
        <Seg
          value={d.mode}
          options={[
            ['face', 'Thicken faces'],
            ['body', 'Offset body'],
          ]}
          onChange={(mode) => up({ mode })}
        />
      </Group>
      {d.mode === 'face' ? (
        <PickRow label="Faces" count={d.faces.length} {...modeRow(p, 'face')} onClear={() => up({ faces: [] })} />
      ) : (
        <BodyPicker body={d.body} onChange={(body) => up({ body })} />
      )}
      <NumField label="Distance" value={d.distance} onChange={(distance) => up({ distance })} />
    </>
  );
}

export function DeleteFace(p: BodyProps<'deleteFace'>) {
  const { d, up } = p;
  return (
    <>
      <PickRow label="Faces" count={d.faces.length} {...modeRow(p, 'face')} onClear={() => up({ faces: [] })} />
      <Hint>
        Removes faces and heals the gap - great for removing fillets, chamfers, holes or bosses from imported STEP
        files.
      </Hint>
    </>
  );
}
