// The bodies of the dialogs of features made from sketches: extrude, revolve, loft, patch, stitch, sweep, pipe,
// coil, rib and emboss.
import { useStore } from '../../model/store';
import type { SketchFeature } from '../../model/types';
import { ActionButton, BodyPicker, Choice, Group, Hint, NumField, OpSeg, PickRow, Seg, Toggle } from '../ui/controls';
import { CurvesRow, modeRow, OutputSeg, PathLinesRow, ProfilesRow, type BodyProps } from '../dialogParts';
import { clampMax, useSketches } from './sketchesAndCounts';

function FlipButton({ d, up }: { d: { reverse: boolean }; up: (p: { reverse: boolean }) => void }) {
  return <ActionButton label="Flip direction" onClick={() => up({ reverse: !d.reverse })} />;
}

export function Extrude(p: BodyProps<'extrude'>) {
  const { d, up } = p;
  const solid = !d.surface;
  const two = d.direction === 'two';
  return (
    <>
      <OutputSeg {...p} />
      {solid ? <ProfilesRow {...p} regions={d.regions} /> : <CurvesRow {...p} />}
      {solid ? <OpSeg value={d.operation} onChange={(operation) => up({ operation })} /> : null}
      <Group label="Direction">
        <Seg
          value={d.direction}
          options={[
            ['one', 'One side'],
            ['symmetric', 'Symmetric'],
            ['two', 'Two sides'],
          ]}
          onChange={(direction) => up({ direction })}
        />
      </Group>
      <Toggle label="Through all" value={d.through} onChange={(through) => up({ through })} />
      {!d.through ? (
        <NumField
          label={two ? 'Distance A' : 'Distance'}
          value={d.distance}
          min={0.0001}
          onChange={(distance) => up({ distance })}
        />
      ) : null}
      {!d.through && two ? (
        <NumField label="Distance B" value={d.distance2} min={0} onChange={(distance2) => up({ distance2 })} />
      ) : null}
      {!d.through && solid ? (
        <NumField
          label="Taper angle"
          unit="°"
          value={d.taper ?? 0}
          min={-60}
          onChange={(v) => up({ taper: clampMax(60)(v) })}
        />
      ) : null}
      <FlipButton d={d} up={up} />
    </>
  );
}

/** What the revolve's axis row says of the picked line. */
export function axisText(sk: SketchFeature | undefined, axis: string): string {
  if (!axis) return 'pick a line';
  const g = sk?.geom.find((x) => x.id === axis);
  return g?.construction ? 'construction line' : 'sketch line';
}

export function Revolve(p: BodyProps<'revolve'>) {
  const { d, up } = p;
  const solid = !d.surface;
  const sk = useSketches().find((s) => s.id === d.sketch);
  return (
    <>
      <OutputSeg {...p} />
      {solid ? <ProfilesRow {...p} regions={d.regions} /> : <CurvesRow {...p} />}
      <PickRow label="Axis" count={d.axis ? 1 : 0} {...modeRow(p, 'axis')} text={axisText(sk, d.axis)} />
      {solid ? <OpSeg value={d.operation} onChange={(operation) => up({ operation })} /> : null}
      <NumField label="Angle" unit="°" value={d.angle} min={0.01} onChange={(v) => up({ angle: clampMax(360)(v) })} />
      <FlipButton d={d} up={up} />
    </>
  );
}

export function Loft(p: BodyProps<'loft'>) {
  const { d, up } = p;
  const sketches = useSketches();
  return (
    <>
      <OutputSeg {...p} />
      <PickRow label="Sections" count={d.sections.length} active onClear={() => up({ sections: [] })} />
      <ol className="section-list">
        {d.sections.map((s, i) => (
          <li key={i}>
            {sketches.find((k) => k.id === s.sketch)?.name ?? s.sketch} · profile {s.region + 1}
          </li>
        ))}
      </ol>
      {!d.surface ? <OpSeg value={d.operation} onChange={(operation) => up({ operation })} /> : null}
      <Toggle label="Ruled (straight) surfaces" value={!!d.ruled} onChange={(ruled) => up({ ruled })} />
    </>
  );
}

export function Patch(p: BodyProps<'patch'>) {
  return (
    <>
      <ProfilesRow {...p} regions={p.d.regions} />
      <Hint>
        Fills each closed profile with a flat surface. Stitch it to other surfaces to close them into a solid.
      </Hint>
    </>
  );
}

export function Stitch(p: BodyProps<'stitch'>) {
  const { d, up } = p;
  return (
    <>
      <PickRow
        label="Surfaces"
        count={d.bodies.length}
        {...modeRow(p, 'face')}
        onClear={() => up({ bodies: [] })}
        text={d.bodies.length ? d.bodies.map((b) => `Body ${b + 1}`).join(', ') : 'click surface bodies'}
      />
      <NumField
        label="Tolerance"
        value={d.tolerance ?? 0.01}
        min={0.000001}
        onChange={(tolerance) => up({ tolerance })}
      />
      <Hint>
        Sews the surfaces along their shared edges into one body. When they close up completely the result is a solid.
      </Hint>
    </>
  );
}

/** The path row of sweeps and pipes: sketch curves or a whole 3D sketch, with the 3D-sketch choice. */
function PathRows(p: BodyProps<'sweep' | 'pipe'>) {
  const { d, up } = p;
  const sketch3ds = useStore((s) => s.features).filter((f) => f.type === 'sketch3d');
  const whole3d = !!d.path.sketch && d.path.geom.length === 0 && sketch3ds.some((f) => f.id === d.path.sketch);
  const n = d.path.geom.length;
  return (
    <>
      <PickRow
        label="Path"
        count={whole3d ? 1 : n}
        {...modeRow(p, 'path')}
        onClear={() => up({ path: { sketch: '', geom: [] } })}
        text={n > 0 ? `${n} curve(s)` : whole3d ? '3D sketch' : 'pick curves'}
      />
      {sketch3ds.length > 0 ? (
        <Choice
          label="3D sketch"
          value={whole3d ? d.path.sketch : ''}
          options={[['', '-'] as const, ...sketch3ds.map((f) => [f.id, f.name] as const)]}
          onChange={(id) => up({ path: { sketch: id, geom: [] } })}
        />
      ) : null}
    </>
  );
}

export function Sweep(p: BodyProps<'sweep'>) {
  const { d, up } = p;
  const solid = !d.surface;
  return (
    <>
      <OutputSeg {...p} />
      {solid ? <ProfilesRow {...p} regions={d.regions} label="Profile" /> : <CurvesRow {...p} />}
      <PathRows {...(p as BodyProps<'sweep' | 'pipe'>)} />
      {solid ? <OpSeg value={d.operation} onChange={(operation) => up({ operation })} /> : null}
      <Hint>
        The path is a sketch drawn across the profile sketch, or a 3D sketch (click its line). Put the profile at one
        end of the path: project the 3D sketch point into the profile sketch.
      </Hint>
    </>
  );
}

export function Pipe(p: BodyProps<'pipe'>) {
  const { d, up } = p;
  return (
    <>
      <PathRows {...(p as BodyProps<'sweep' | 'pipe'>)} />
      <NumField label="Outer diameter" value={d.diameter} min={0.01} onChange={(diameter) => up({ diameter })} />
      <NumField label="Wall" value={d.thickness} min={0} onChange={(thickness) => up({ thickness })} />
      <Hint>Wall 0 = a solid rod. 3D sketch corners are bent round.</Hint>
      <OpSeg value={d.operation} onChange={(operation) => up({ operation })} />
    </>
  );
}

export function Coil(p: BodyProps<'coil'>) {
  const { d, up } = p;
  return (
    <>
      <ProfilesRow {...p} regions={d.regions} label="Profile" />
      <PickRow
        label="Axis"
        count={d.axis ? 1 : 0}
        {...modeRow(p, 'axis')}
        text={d.axis ? 'sketch line' : 'pick a line'}
      />
      <OpSeg value={d.operation} onChange={(operation) => up({ operation })} />
      <NumField label="Pitch" value={d.pitch} min={0.01} onChange={(pitch) => up({ pitch })} />
      <NumField label="Revolutions" unit="×" value={d.turns} min={0.01} onChange={(turns) => up({ turns })} />
      <Toggle label="Clockwise (left hand)" value={d.clockwise} onChange={(clockwise) => up({ clockwise })} />
      <FlipButton d={d} up={up} />
    </>
  );
}

export function Rib(p: BodyProps<'rib'>) {
  const { d, up } = p;
  return (
    <>
      <PathLinesRow {...p} path={d.path} none="all open lines" />
      <BodyPicker body={d.body} onChange={(body) => up({ body })} />
      <NumField label="Thickness" value={d.thickness} min={0.01} onChange={(thickness) => up({ thickness })} />
      <Hint>Sketch an open line on a plane through the part; its ends must touch the body.</Hint>
    </>
  );
}

export function Emboss(p: BodyProps<'emboss'>) {
  const { d, up } = p;
  return (
    <>
      <ProfilesRow {...p} regions={d.regions} />
      <Group label="Type">
        <Seg
          value={d.engrave}
          options={[
            [false, 'Emboss (raise)'],
            [true, 'Engrave (cut)'],
          ]}
          onChange={(engrave) => up({ engrave })}
        />
      </Group>
      <NumField label="Depth" value={d.depth} min={0.001} onChange={(depth) => up({ depth })} />
      <FlipButton d={d} up={up} />
      <Hint>Use the sketch Text tool for lettering.</Hint>
    </>
  );
}
