// The bodies of the model-feature dialogs: for each kind, its rows in order over the command's draft.
import { useStore } from '../../model/store';
import { roundHalfUp } from '../../model/expr';
import { fmtLen } from '../../model/units';
import { centresWithNames } from '../../model/storedPicks';
import type { Op, SketchFeature, SubRef, V3 } from '../../model/types';
import {
  defaultStandard,
  designation,
  seriesKey,
  specOf,
  tapData,
  threadChoiceOf,
  threadClasses,
  threadsOfSize,
  type ThreadSpec,
} from '../../model/threads';
import {
  ActionButton,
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
import { ThreadFields } from '../ThreadFields';
import {
  CurvesRow,
  KindPresets,
  modeRow,
  OutputSeg,
  PathLinesRow,
  PatternSource,
  ProfilesRow,
  type BodyProps,
} from '../dialogParts';

const useSketches = () => useStore((s) => s.features).filter((f): f is SketchFeature => f.type === 'sketch');
const pointCount = (sk: SketchFeature) => sk.geom.filter((g) => g.k === 'point').length;

/** A count field's value: counts are whole. */
const whole = (v: number) => roundHalfUp(v);
const clampMax = (max: number) => (v: number) => Math.min(v, max);

function FlipButton({ d, up }: { d: { reverse: boolean }; up: (p: { reverse: boolean }) => void }) {
  return <ActionButton label="Flip direction" onClick={() => up({ reverse: !d.reverse })} />;
}

function Extrude(p: BodyProps<'extrude'>) {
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

function Revolve(p: BodyProps<'revolve'>) {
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

function Loft(p: BodyProps<'loft'>) {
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

function Patch(p: BodyProps<'patch'>) {
  return (
    <>
      <ProfilesRow {...p} regions={p.d.regions} />
      <Hint>
        Fills each closed profile with a flat surface. Stitch it to other surfaces to close them into a solid.
      </Hint>
    </>
  );
}

function Stitch(p: BodyProps<'stitch'>) {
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

function Sweep(p: BodyProps<'sweep'>) {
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

function Pipe(p: BodyProps<'pipe'>) {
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

function Coil(p: BodyProps<'coil'>) {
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

function Rib(p: BodyProps<'rib'>) {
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

function Emboss(p: BodyProps<'emboss'>) {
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

function Fillet(p: BodyProps<'fillet'>) {
  const { d, up } = p;
  return (
    <>
      <RefList label="Edges" list={d.edges} mode="edge" onClear={() => up({ edges: [] })} p={p as BodyProps} />
      <NumField label="Radius" value={d.radius} min={0.0001} onChange={(radius) => up({ radius })} />
    </>
  );
}

function Chamfer(p: BodyProps<'chamfer'>) {
  const { d, up } = p;
  return (
    <>
      <RefList label="Edges" list={d.edges} mode="edge" onClear={() => up({ edges: [] })} p={p as BodyProps} />
      <NumField label="Distance" value={d.distance} min={0.0001} onChange={(distance) => up({ distance })} />
    </>
  );
}

function Shell(p: BodyProps<'shell'>) {
  const { d, up } = p;
  return (
    <>
      <RefList label="Remove faces" list={d.faces} mode="face" onClear={() => up({ faces: [] })} p={p as BodyProps} />
      <NumField label="Thickness" value={d.thickness} min={0.0001} onChange={(thickness) => up({ thickness })} />
    </>
  );
}

const neg = (v: V3): V3 => [0 - v[0], 0 - v[1], 0 - v[2]];

function FaceDraft(p: BodyProps<'draft'>) {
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

function Thicken(p: BodyProps<'thicken'>) {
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

function DeleteFace(p: BodyProps<'deleteFace'>) {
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

/** The tap a hole gets when Tapped is chosen: the document's standard at 1/4 or M6, first row and internal class. */
export function firstTap(unit: 'mm' | 'in') {
  const standard = defaultStandard(unit);
  const spec = threadsOfSize(standard, standard === 'ansi' ? '1/4' : 'M6')[0];
  return { tap: tapData(spec, threadClasses(standard, false)[0]), diameter: spec.tapDrill };
}

/** The hole's own centres, one row each, any of which can be removed; the others keep their ids and so their faces' names. */
function CentreList({ d, up }: Pick<BodyProps<'hole'>, 'd' | 'up'>) {
  if (d.positions.length < 2) return null;
  return (
    <div className="centre-list">
      {d.positions.map((c, i) => (
        <div key={d.positionIds?.[i] ?? i} className="pick-row centre-row">
          <span className="pick-label">{`Center ${i + 1}`}</span>
          <span className="pick-count">{c.map((v) => fmtLen(v)).join(', ')}</span>
          <button
            type="button"
            className="pick-clear"
            title={`Remove center ${i + 1}`}
            aria-label={`Remove center ${i + 1}`}
            onClick={() =>
              up(
                centresWithNames(
                  d,
                  d.positions.filter((_, k) => k !== i),
                ),
              )
            }
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

function Hole(p: BodyProps<'hole'>) {
  const { d, up } = p;
  const unit = useStore((s) => s.units);
  const pointSketches = useSketches().filter((s) => pointCount(s) > 0);
  const tap = d.tap;
  const chooseTap = (spec: ThreadSpec, cls: string) =>
    up({ tap: tapData(spec, cls, { length: tap?.length, modeled: tap?.modeled }), diameter: spec.tapDrill });
  const threadDepth = tap ? tap.length || (d.through ? 0 : d.depth) : 0;
  return (
    <>
      <Group label="Placement">
        <Seg
          value={d.sketch ? 'sketch' : 'face'}
          options={[
            ['face', 'Click on face'],
            ['sketch', 'Sketch points'],
          ]}
          onChange={(v) => {
            if (v === 'face') {
              up({ sketch: undefined });
              return;
            }
            const lastSketch = pointSketches[pointSketches.length - 1];
            if (!lastSketch) {
              useStore.getState().toast('No sketch with points - add Point entities in a sketch', 'error');
              return;
            }
            up({ sketch: lastSketch.id, ...centresWithNames(d, []) });
          }}
        />
      </Group>
      {d.sketch ? (
        <Choice
          label="Sketch"
          value={d.sketch}
          options={pointSketches.map((s) => [s.id, s.name] as const)}
          onChange={(sketch) => up({ sketch })}
        />
      ) : (
        <PickRow
          label="Centers"
          count={d.positions.length}
          active
          onActivate={() => p.setPick('facePoint')}
          onClear={() => up(centresWithNames(d, []))}
        />
      )}
      {d.sketch ? null : <CentreList d={d} up={up} />}
      <BodyPicker body={d.body} onChange={(body) => up({ body })} />
      <Group label="Type">
        <Seg
          value={d.holeType}
          options={[
            ['simple', 'Simple'],
            ['counterbore', 'Counterbore'],
            ['countersink', 'Countersink'],
          ]}
          onChange={(holeType) => up({ holeType })}
        />
      </Group>
      <Group label="Tap type">
        <Seg
          value={!!tap}
          options={[
            [false, 'Simple'],
            [true, 'Tapped'],
          ]}
          onChange={(tapped) => {
            if (tapped === !!tap) return;
            up(tapped ? firstTap(unit) : { tap: undefined });
          }}
        />
      </Group>
      {tap ? <ThreadFields choice={tap} external={false} onChange={chooseTap} /> : null}
      <NumField
        label={tap ? 'Tap drill Ø' : 'Diameter'}
        value={d.diameter}
        min={0.01}
        onChange={(diameter) => up({ diameter })}
      />
      {d.holeType === 'counterbore' ? (
        <>
          <NumField label="C'bore Ø" value={d.cbDiameter} min={0.01} onChange={(cbDiameter) => up({ cbDiameter })} />
          <NumField label="C'bore depth" value={d.cbDepth} min={0} onChange={(cbDepth) => up({ cbDepth })} />
        </>
      ) : null}
      {d.holeType === 'countersink' ? (
        <>
          <NumField label="C'sink Ø" value={d.csDiameter} min={0.01} onChange={(csDiameter) => up({ csDiameter })} />
          <NumField label="C'sink angle" unit="°" value={d.csAngle} min={1} onChange={(csAngle) => up({ csAngle })} />
        </>
      ) : null}
      <Toggle label="Through all" value={d.through} onChange={(through) => up({ through })} />
      {!d.through ? (
        <>
          <NumField label="Depth" value={d.depth} min={0.01} onChange={(depth) => up({ depth })} />
          <Toggle label="118° drill point" value={d.drillPoint} onChange={(drillPoint) => up({ drillPoint })} />
        </>
      ) : null}
      {tap ? (
        <>
          <NumField
            label="Thread depth"
            value={threadDepth}
            min={0}
            onChange={(length) => up({ tap: { ...tap, length } })}
          />
          <Hint>
            {(tap.length ? '' : d.through ? '0 = threaded all the way through · ' : '= the hole depth · ') +
              tap.designation}
          </Hint>
          <Toggle
            label="Modeled (real helix, slower)"
            value={!!tap.modeled}
            onChange={(modeled) => up({ tap: { ...tap, modeled } })}
          />
        </>
      ) : (
        <KindPresets kind="hole" unit={unit} up={up} />
      )}
    </>
  );
}

/** The record keys a thread row and class write into a thread feature. */
export function threadKeys(spec: ThreadSpec, cls: string) {
  return {
    standard: spec.standard,
    size: spec.size,
    series: seriesKey(spec),
    cls,
    pitch: spec.pitch,
    designation: designation(spec, cls),
  };
}

function Thread(p: BodyProps<'thread'>) {
  const { d, up } = p;
  const choice = threadChoiceOf(d);
  return (
    <>
      <PickRow
        label="Face"
        count={d.radius > 0 ? 1 : 0}
        {...modeRow(p, 'cylinder')}
        text={d.designation ? `${d.designation} · ${d.external ? 'external' : 'internal'}` : 'pick a cylinder'}
      />
      <ThreadFields choice={choice} external={d.external} onChange={(spec, cls) => up(threadKeys(spec, cls))} />
      <NumField label="Length" value={d.length} min={0.1} onChange={(length) => up({ length })} />
      <Toggle
        label="External thread (shaft)"
        value={d.external}
        onChange={(external) => {
          const spec = specOf(choice);
          up({ external, ...threadKeys(spec, threadClasses(spec.standard, external)[0]) });
        }}
      />
      <Toggle label="Modeled (real helix, slower)" value={d.modeled} onChange={(modeled) => up({ modeled })} />
      <Hint>Cosmetic threads show on the model and as thread notes on drawings.</Hint>
    </>
  );
}

function Split(p: BodyProps<'split'>) {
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

function Combine(p: BodyProps<'combine'>) {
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

function MoveBody(p: BodyProps<'moveBody'>) {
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

function Mirror(p: BodyProps<'mirror'>) {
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

function PatternRect(p: BodyProps<'patternRect'>) {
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

function PatternCirc(p: BodyProps<'patternCirc'>) {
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

function PatternSketch(p: BodyProps<'patternSketch'>) {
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

type ModelKind =
  | 'extrude'
  | 'revolve'
  | 'loft'
  | 'patch'
  | 'stitch'
  | 'sweep'
  | 'pipe'
  | 'coil'
  | 'rib'
  | 'emboss'
  | 'fillet'
  | 'chamfer'
  | 'shell'
  | 'draft'
  | 'thicken'
  | 'deleteFace'
  | 'hole'
  | 'thread'
  | 'split'
  | 'combine'
  | 'moveBody'
  | 'mirror'
  | 'patternRect'
  | 'patternCirc'
  | 'patternSketch';

export const MODEL_BODIES: { [K in ModelKind]: (p: BodyProps<K>) => React.ReactElement } = {
  extrude: Extrude,
  revolve: Revolve,
  loft: Loft,
  patch: Patch,
  stitch: Stitch,
  sweep: Sweep,
  pipe: Pipe,
  coil: Coil,
  rib: Rib,
  emboss: Emboss,
  fillet: Fillet,
  chamfer: Chamfer,
  shell: Shell,
  draft: FaceDraft,
  thicken: Thicken,
  deleteFace: DeleteFace,
  hole: Hole,
  thread: Thread,
  split: Split,
  combine: Combine,
  moveBody: MoveBody,
  mirror: Mirror,
  patternRect: PatternRect,
  patternCirc: PatternCirc,
  patternSketch: PatternSketch,
};
