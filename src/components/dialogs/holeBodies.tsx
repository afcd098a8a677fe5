// The bodies of the hole and thread dialogs.
import { useStore } from '../../model/store';
import { fmtLen } from '../../model/units';
import { centresWithNames } from '../../model/storedPicks';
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
import { BodyPicker, Choice, Group, Hint, NumField, PickRow, Seg, Toggle } from '../ui/controls';
import { ThreadFields } from '../ThreadFields';
import { KindPresets, modeRow, type BodyProps } from '../dialogParts';
import { pointCount, useSketches } from './sketchesAndCounts';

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

export function Hole(p: BodyProps<'hole'>) {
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

export function Thread(p: BodyProps<'thread'>) {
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
