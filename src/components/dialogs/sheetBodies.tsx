// The bodies of the sheet-metal dialogs: face, flange and hem, contour flange, lofted flange and cut.
import { useStore } from '../../model/store';
import type { PathRef, SheetStyle } from '../../model/types';
import { ActionButton, Hint, NumField, PickRow } from '../ui/controls';
import { modeRow, PathLinesRow, ProfilesRow, type BodyProps } from '../dialogParts';

/** The face writes its numbers into the document's sheet settings too, so the next sheet command starts from them. */
function SmFace(p: BodyProps<'smFace'>) {
  const { d, up } = p;
  const both = (patch: Partial<SheetStyle>) => {
    up(patch);
    useStore.getState().setSheet(patch);
  };
  return (
    <>
      <ProfilesRow {...p} regions={d.regions} label="Profile" />
      <NumField label="Thickness" value={d.thickness} min={0.01} onChange={(thickness) => both({ thickness })} />
      <NumField label="Bend radius" value={d.bendRadius} min={0} onChange={(bendRadius) => both({ bendRadius })} />
      <NumField label="K-factor" unit="" value={d.kFactor} min={0} onChange={(kFactor) => both({ kFactor })} />
      <ActionButton label="Flip side" onClick={() => up({ reverse: !d.reverse })} />
    </>
  );
}

function SmFlange(p: BodyProps<'smFlange'>) {
  const { d, up } = p;
  const sheetRadius = useStore((s) => s.sheet.bendRadius);
  const hem = !!d.hem;
  const radius = d.bendRadius ?? sheetRadius;
  return (
    <>
      <PickRow label="Edge" count={d.edge ? 1 : 0} {...modeRow(p, 'edge')} onClear={() => up({ edge: null })} />
      {!hem ? <NumField label="Angle" unit="°" value={d.angle} onChange={(angle) => up({ angle })} /> : null}
      <NumField
        label={hem ? 'Hem length' : 'Distance'}
        value={d.length}
        min={0.01}
        onChange={(length) => up({ length })}
      />
      {hem ? (
        <NumField label="Gap" value={radius * 2} min={0} onChange={(gap) => up({ bendRadius: gap / 2 })} />
      ) : (
        <NumField label="Bend radius" value={radius} min={0} onChange={(bendRadius) => up({ bendRadius })} />
      )}
      <Hint>Pick an edge on the top or bottom face; the flange bends toward that side.</Hint>
    </>
  );
}

function SmContour(p: BodyProps<'smContour'>) {
  const { d, up } = p;
  return (
    <>
      <PathLinesRow {...p} path={d.path} none="all lines" />
      <NumField label="Width" value={d.width} min={0.01} onChange={(width) => up({ width })} />
      <NumField label="Thickness" value={d.thickness} min={0.01} onChange={(thickness) => up({ thickness })} />
      <NumField label="Bend radius" value={d.bendRadius} min={0} onChange={(bendRadius) => up({ bendRadius })} />
      <NumField label="K-factor" unit="" value={d.kFactor} min={0} onChange={(kFactor) => up({ kFactor })} />
      <ActionButton label="Flip side" onClick={() => up({ flip: !d.flip })} />
    </>
  );
}

function SmLoft(p: BodyProps<'smLoft'>) {
  const { d, up, pick, setPick } = p;
  const rail = d.rail ?? 1;
  const railRow = (k: 1 | 2, path: PathRef, key: 'path' | 'path2') => {
    const n = path.geom.length;
    return (
      <PickRow
        label={`Rail ${k}`}
        count={n}
        active={pick === 'path' && rail === k}
        onActivate={() => {
          up({ rail: k });
          setPick('path');
        }}
        onClear={() => up({ [key]: { sketch: '', geom: [] } })}
        text={n > 0 ? `${n} curve(s)` : 'pick curves'}
      />
    );
  };
  const mids = d.mids ?? [];
  return (
    <>
      {railRow(1, d.path, 'path')}
      {mids.length > 0 ? (
        <PickRow
          label="Middle rails"
          count={mids.length}
          active={false}
          onClear={() => up({ mids: [] })}
          text={`${mids.length} rail(s)`}
        />
      ) : null}
      {railRow(2, d.path2, 'path2')}
      <NumField label="Thickness" value={d.thickness} min={0.01} onChange={(thickness) => up({ thickness })} />
      <ActionButton label="Flip side" onClick={() => up({ flip: !d.flip })} />
      <Hint>
        A smooth sheet between two curves (splines, arcs, lines) on any sketch planes. Unfolds into its true flat shape.
      </Hint>
    </>
  );
}

function SmCut(p: BodyProps<'smCut'>) {
  const { d } = p;
  return (
    <>
      <ProfilesRow {...p} regions={d.regions} />
      <Hint>Sketch on a face of the sheet; the cut also appears in the flat pattern.</Hint>
    </>
  );
}

export const SHEET_BODIES = {
  smFace: SmFace,
  smFlange: SmFlange,
  smContour: SmContour,
  smLoft: SmLoft,
  smCut: SmCut,
} satisfies { [K in 'smFace' | 'smFlange' | 'smContour' | 'smLoft' | 'smCut']: (p: BodyProps<K>) => unknown };
