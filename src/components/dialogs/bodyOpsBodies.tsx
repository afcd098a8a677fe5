// The bodies of the dialogs of features that act on whole bodies: split, combine, move, mirror and the
// patterns.
import type { Op, V3 } from '../../model/types';
import {
  AxisPicker,
  BodyPicker,
  bodyOptions,
  CheckList,
  Choice,
  Group,
  Hint,
  NumField,
  OpSeg,
  PickRow,
  Seg,
  Toggle,
  useBodyCount,
  Vec3Field,
} from '../ui/controls';
import { modeRow, PatternSource, type BodyProps } from '../dialogParts';
import { pointCount, useSketches, whole } from './sketchesAndCounts';

export function Split(p: BodyProps<'split'>) {
  const { d, up } = p;
  return (
    <>
      <BodyPicker body={d.body} onChange={(body) => up({ body })} />
      <PickRow label="Split tool" count={1} {...modeRow(p, 'plane')} text="plane / face" />
      <Group label="Keep">
        <Seg
          value={d.keep}
          options={[
            ['both', 'Both sides'],
            ['positive', 'Front side'],
            ['negative', 'Back side'],
          ]}
          onChange={(keep) => up({ keep })}
        />
      </Group>
    </>
  );
}

const COMBINE_OPS: readonly (readonly [Op, string])[] = [
  ['join', 'Join'],
  ['cut', 'Cut'],
  ['intersect', 'Intersect'],
];

export function Combine(p: BodyProps<'combine'>) {
  const { d, up } = p;
  // the bodies of the part before the command: a preview that joined the tools must not hide them
  const n = useBodyCount();
  const others = bodyOptions(n).filter(([i]) => i !== d.base);
  return (
    <>
      <Choice label="Base" value={d.base} options={bodyOptions(n)} onChange={(base) => up({ base })} />
      {n < 2 ? (
        <Hint>Needs two or more bodies (use New body in Extrude).</Hint>
      ) : (
        <CheckList
          items={others}
          checked={d.tools}
          onToggle={(i, on) =>
            up({ tools: on ? [...d.tools.filter((t) => t !== i), i] : d.tools.filter((t) => t !== i) })
          }
        />
      )}
      <OpSeg value={d.operation} options={COMBINE_OPS} onChange={(operation) => up({ operation })} />
      <Toggle label="Keep tool bodies" value={d.keepTools} onChange={(keepTools) => up({ keepTools })} />
    </>
  );
}

export function MoveBody(p: BodyProps<'moveBody'>) {
  const { d, up } = p;
  return (
    <>
      <BodyPicker body={d.body} onChange={(body) => up({ body })} />
      <Vec3Field label="Move" value={d.translate} onChange={(translate) => up({ translate })} />
      <AxisPicker label="Rotate about" dir={d.rotateAxis} onChange={(rotateAxis) => up({ rotateAxis })} />
      <NumField label="Angle" unit="°" value={d.angle} onChange={(angle) => up({ angle })} />
      <Toggle label="Copy (keep original)" value={d.copy} onChange={(copy) => up({ copy })} />
    </>
  );
}

const MIRROR_PLANES: readonly [string, V3][] = [
  ['YZ', [1, 0, 0]],
  ['XZ', [0, 1, 0]],
  ['XY', [0, 0, 1]],
];

/** The origin plane a mirror plane is: at the origin with its normal along that plane's. */
export function mirrorPlaneName(origin: V3, normal: V3): string | null {
  if (origin.some((x) => x !== 0)) return null;
  const l = Math.hypot(...normal) || 1;
  const hit = MIRROR_PLANES.find(
    ([, n]) => Math.abs(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2]) / l > 0.999,
  );
  return hit ? hit[0] : null;
}

export function Mirror(p: BodyProps<'mirror'>) {
  const { d, up } = p;
  const on = mirrorPlaneName(d.origin, d.normal);
  return (
    <>
      <PatternSource d={d} up={up as never} />
      <Group label="Mirror plane">
        <div className="seg">
          {MIRROR_PLANES.map(([name, n]) => (
            <button
              key={name}
              type="button"
              className={on === name ? 'on' : ''}
              onClick={() => up({ origin: [0, 0, 0], normal: [...n] as V3 })}
            >
              {name}
            </button>
          ))}
        </div>
        <Hint>…or click a planar face</Hint>
      </Group>
      {d.features.length === 0 ? (
        <Toggle label="Merge with original" value={d.merge} onChange={(merge) => up({ merge })} />
      ) : null}
    </>
  );
}

export function PatternRect(p: BodyProps<'patternRect'>) {
  const { d, up } = p;
  return (
    <>
      <PatternSource d={d} up={up as never} />
      <AxisPicker label="Direction 1" dir={d.dir1} onChange={(dir1) => up({ dir1 })} />
      <NumField label="Count" unit="×" value={d.count1} min={1} onChange={(v) => up({ count1: whole(v) })} />
      <NumField label="Spacing" value={d.spacing1} onChange={(spacing1) => up({ spacing1 })} />
      <AxisPicker label="Direction 2" dir={d.dir2} onChange={(dir2) => up({ dir2 })} />
      <NumField label="Count" unit="×" value={d.count2} min={1} onChange={(v) => up({ count2: whole(v) })} />
      <NumField label="Spacing" value={d.spacing2} onChange={(spacing2) => up({ spacing2 })} />
    </>
  );
}

export function PatternCirc(p: BodyProps<'patternCirc'>) {
  const { d, up } = p;
  const picked = d.origin.some((x) => Math.abs(x) > 1e-9);
  return (
    <>
      <PatternSource d={d} up={up as never} />
      <PickRow
        label="Axis"
        count={1}
        {...modeRow(p, 'axisRef')}
        text={picked ? 'picked' : 'click the centre bore, an edge or a face'}
      />
      <AxisPicker
        label="Or X / Y / Z through origin"
        dir={d.axis}
        onChange={(axis) => up({ axis, origin: [0, 0, 0] })}
      />
      <NumField label="Count" unit="×" value={d.count} min={1} onChange={(v) => up({ count: whole(v) })} />
      <NumField label="Angle" unit="°" value={d.angle} onChange={(angle) => up({ angle })} />
    </>
  );
}

export function PatternSketch(p: BodyProps<'patternSketch'>) {
  const { d, up } = p;
  const sketches = useSketches().filter((s) => pointCount(s) > 1);
  return (
    <>
      <PatternSource d={d} up={up as never} />
      <Choice
        label="Point sketch"
        value={d.sketch}
        options={[['', '–'] as const, ...sketches.map((s) => [s.id, s.name] as const)]}
        onChange={(sketch) => up({ sketch })}
      />
      <Hint>The first sketch point is the base; copies go to every other point.</Hint>
    </>
  );
}
