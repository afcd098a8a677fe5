// Pieces several command dialogs share: the running command's draft with its update, the output
// choice of solid or surface, the row of picked sketch curves and the source of a pattern or mirror.
import { useStore, type PickMode } from '../model/store';
import type { Feature, FeatureOf, FeatureType, LenUnit } from '../model/types';
import { FEATURE_KINDS, type CommandKind, type KindPreset } from '../model/kinds';
import { ActionButton, BodyPicker, CheckList, Group, PickRow, Seg } from './ui/controls';

/** What every dialog body gets: its draft, a patch writer and the pick mode. */
export interface BodyProps<K extends CommandKind = CommandKind> {
  d: FeatureOf<K>;
  up: (patch: Partial<FeatureOf<K>>) => void;
  pick: PickMode;
  setPick: (m: PickMode) => void;
}

/** The preset buttons of the kind's row for the document's unit; each sets its values on the draft. */
export function KindPresets<K extends CommandKind>({
  kind,
  unit,
  up,
}: {
  kind: K;
  unit: LenUnit;
  up: BodyProps<K>['up'];
}) {
  const presets = (FEATURE_KINDS[kind].presets?.[unit] ?? []) as readonly KindPreset<FeatureOf<K>>[];
  return (
    <div className="presets">
      {presets.map((p) => (
        <ActionButton key={p.label} label={p.label} title={p.title} onClick={() => up(p.values)} />
      ))}
    </div>
  );
}

/** A pick row that is active in one pick mode and selects it when clicked. */
export function modeRow(p: Pick<BodyProps, 'pick' | 'setPick'>, mode: PickMode) {
  return { active: p.pick === mode, onActivate: () => p.setPick(mode) };
}

/** The features before the edited one (all for a new command). */
export function featuresBefore(features: Feature[], editId: string | undefined): Feature[] {
  if (editId == null) return features;
  const at = features.findIndex((f) => f.id === editId);
  return at < 0 ? features : features.slice(0, at);
}

interface SurfacedProps {
  d: { type: FeatureType; surface?: boolean; curves?: string[] };
  up: (patch: { surface: boolean; operation?: 'new'; curves?: string[] }) => void;
  setPick: (m: PickMode) => void;
}

/** The output choice of solid or surface. */
export function OutputSeg({ d, up, setPick }: SurfacedProps) {
  const loft = d.type === 'loft';
  const choose = (surface: boolean) => {
    if (surface) {
      up(loft ? { surface: true, operation: 'new' } : { surface: true, operation: 'new', curves: d.curves ?? [] });
      if (!loft) setPick('curves');
    } else {
      up({ surface: false });
      if (!loft) setPick('region');
    }
  };
  return (
    <Group label="Output">
      <Seg
        value={!!d.surface}
        options={[
          [false, 'Solid'],
          [true, 'Surface'],
        ]}
        onChange={choose}
      />
    </Group>
  );
}

export function curvesText(curves: number, hasSketch: boolean): string {
  if (curves > 0) return `${curves} ${curves === 1 ? 'curve' : 'curves'}`;
  return hasSketch ? 'all curves of the sketch' : 'click sketch curves';
}

/** The picked sketch curves of a surface. */
export function CurvesRow({
  d,
  up,
  pick,
  setPick,
}: {
  d: { sketch: string; curves?: string[] };
  up: (patch: { curves: string[] }) => void;
  pick: PickMode;
  setPick: (m: PickMode) => void;
}) {
  const n = d.curves?.length ?? 0;
  const hasSketch = !!d.sketch;
  return (
    <PickRow
      label="Curves"
      count={n > 0 ? n : hasSketch ? 1 : 0}
      {...modeRow({ pick, setPick }, 'curves')}
      onClear={() => up({ curves: [] })}
      text={curvesText(n, hasSketch)}
    />
  );
}

const PATTERNABLE: ReadonlySet<FeatureType> = new Set(['extrude', 'revolve', 'loft', 'hole']);

/** The features a pattern or mirror may copy: unsuppressed extrusions, revolutions, lofts and holes before it. */
export function patternCandidates(features: Feature[], editId: string | undefined): Feature[] {
  return featuresBefore(features, editId).filter((f) => PATTERNABLE.has(f.type) && !f.suppressed);
}

type Patterned = FeatureOf<'mirror' | 'patternRect' | 'patternCirc' | 'patternSketch'>;

/** The features' check list never empties itself: unchecking the last checked one is ignored. */
export function toggleFeature(list: string[], id: string, on: boolean): string[] {
  if (on) return list.includes(id) ? list : [...list, id];
  const next = list.filter((x) => x !== id);
  return next.length === 0 ? list : next;
}

/** What a pattern or mirror copies: features (by check list) or a whole body. */
export function PatternSource({ d, up }: Pick<BodyProps, 'd'> & { up: (p: Partial<Patterned>) => void }) {
  const draft = d as Patterned;
  const editId = useStore((s) => s.command?.editId);
  const features = useStore((s) => s.features);
  const candidates = patternCandidates(features, editId);
  const byFeatures = draft.features.length > 0;
  return (
    <>
      <Group label="Pattern">
        <Seg
          value={byFeatures}
          options={[
            [true, 'Features'],
            [false, 'Whole body'],
          ]}
          onChange={(f) => {
            if (f === byFeatures) return;
            const lastId = candidates[candidates.length - 1]?.id;
            up({ features: f && lastId ? [lastId] : [] });
          }}
        />
      </Group>
      {byFeatures ? (
        <CheckList
          items={candidates.map((f) => [f.id, f.name] as const)}
          checked={draft.features}
          onToggle={(id, on) => up({ features: toggleFeature(draft.features, id, on) })}
        />
      ) : (
        <BodyPicker body={draft.body} onChange={(body) => up({ body })} />
      )}
    </>
  );
}

/** The picked profiles of a sketch (`regions`), in pick mode "region"; clearing empties them. */
export function ProfilesRow({
  regions,
  up,
  pick,
  setPick,
  label = 'Profiles',
}: Pick<BodyProps, 'pick' | 'setPick'> & {
  regions: number[];
  up: (p: { regions: number[] }) => void;
  label?: string;
}) {
  return (
    <PickRow
      label={label}
      count={regions.length}
      {...modeRow({ pick, setPick }, 'region')}
      onClear={() => up({ regions: [] })}
    />
  );
}

/** The open lines of a sketch path (`path.geom`), in pick mode "path"; clearing keeps the sketch. */
export function PathLinesRow({
  path,
  up,
  pick,
  setPick,
  none,
}: Pick<BodyProps, 'pick' | 'setPick'> & {
  path: { sketch: string; geom: string[] };
  up: (p: { path: { sketch: string; geom: string[] } }) => void;
  none: string;
}) {
  const n = path.geom.length;
  return (
    <PickRow
      label="Profile"
      count={n}
      {...modeRow({ pick, setPick }, 'path')}
      onClear={() => up({ path: { ...path, geom: [] } })}
      text={n > 0 ? `${n} line(s)` : none}
    />
  );
}
