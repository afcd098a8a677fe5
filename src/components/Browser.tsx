// The model browser: document settings, origin planes, bodies, sketches, construction and features as a tree.
import { useCallback, useState, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useStore, type Env } from '../model/store';
import { editFeature } from './ui/commands';
import { ORIGIN_PLANES, type Feature, type OriginPlaneName } from '../model/types';
import { Icon } from './ui/Icons';
import { PopupMenu, type PopupItem } from './ui/PopupMenu';
import { Eye, FolderRow, RenameField } from './ui/treeParts';
import {
  bodyLabel,
  bodyTip,
  browserRowTip,
  countText,
  endOfPartIndex,
  FEATURE_ICON,
  folderOf,
  isBusy,
  rowState,
  setPosition,
  toggleFeatureSel,
  treeFields,
  type Folder,
} from './featureTree';
import { openEnvironments, shellState, useEnvironment, useEnvironments } from '../environments/registry';

const S = useStore.getState;
const HIDEABLE = new Set(['sketch', 'sketch3d', 'workPlane', 'workAxis', 'workPoint', 'ucs']);

type Menu = { x: number; y: number; items: PopupItem[] };

/** What an empty part starts with: a sketch, then the first feature of its workspace's own tab. */
function partStartHint(env: Env): ReactNode {
  return (
    <>
      Start with <b>Start 2D Sketch</b> (S), pick a plane, draw a profile, then{' '}
      {env === 'sheet' ? (
        <>
          <b>Face</b>.
        </>
      ) : (
        <>
          <b>Extrude</b> (E).
        </>
      )}
    </>
  );
}

export function Browser() {
  const s = useStore(
    useShallow((st) => ({
      ...treeFields(st),
      hiddenBodies: st.hiddenBodies,
      units: st.units,
      env: st.env,
      material: st.material,
      showOriginPlanes: st.showOriginPlanes,
      view: st.view,
      mode: st.mode,
    })),
  );
  const [open, setOpen] = useState<Record<string, boolean>>({
    settings: false,
    origin: false,
    bodies: true,
    sketches: true,
    construction: true,
    features: true,
  });
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const toggle = (k: string) => () => setOpen((o) => ({ ...o, [k]: !o[k] }));
  const busy = isBusy(s);
  const bodies = s.result?.bodies ?? [];
  const asm = useEnvironment('assembly')?.state;
  const mesh = useEnvironment('mesh');
  const envs = useEnvironments((e) => e.envs);
  // an open environment with tools of its own (mesh, form) suggests those for a part without features
  const ownStart = openEnvironments(shellState(s, envs), envs).find((e) => e.startHint)?.startHint;

  const featureMenu = (f: Feature, index: number): PopupItem[] => [
    { label: 'Edit', run: () => editFeature(f.id) },
    { label: 'Rename', run: () => setRenaming(f.id) },
    ...(busy ? [] : [{ label: 'Move End of Part Here', run: () => setPosition(S(), index) }]),
    { label: f.suppressed ? 'Unsuppress' : 'Suppress', run: () => S().toggleSuppress(f.id) },
    { label: 'Delete', run: () => S().deleteFeature(f.id), danger: true },
  ];

  const featureRow = (f: Feature, index: number) => {
    const row = rowState(s, index);
    const cls = [
      'tree-row',
      row.rolled && 'rolled',
      row.suppressed && 'suppressed',
      row.failed && 'failed',
      row.editing && 'editing',
      row.selected && 'selected',
      (f as { hidden?: boolean }).hidden && 'hidden',
    ]
      .filter(Boolean)
      .join(' ');
    return (
      <div
        key={f.id}
        className={cls}
        data-id={f.id}
        title={browserRowTip(f, row)}
        onClick={() => toggleFeatureSel(S(), f.id)}
        onDoubleClick={() => editFeature(f.id)}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
          setMenu({ x: e.clientX, y: e.clientY, items: featureMenu(f, index) });
        }}
      >
        <Icon name={FEATURE_ICON[f.type]} size={16} />
        {renaming === f.id ? (
          <RenameField
            name={f.name}
            done={(name) => {
              setRenaming(null);
              if (name != null && name !== f.name) S().renameFeature(f.id, name);
            }}
          />
        ) : (
          <span className="label">{f.name}</span>
        )}
        {row.failed || row.warning ? <Icon name="warning" size={14} className="mark" /> : null}
        {HIDEABLE.has(f.type) ? (
          <Eye
            on={!(f as { hidden?: boolean }).hidden}
            title="Toggle visibility"
            toggle={() => S().toggleHidden(f.id)}
          />
        ) : null}
      </div>
    );
  };

  const rowsOf = (folder: Folder) =>
    s.features.map((f, index) => ({ f, index })).filter((r) => folderOf(r.f.type) === folder);
  const featureRows = rowsOf('features');
  const eop = endOfPartIndex(featureRows, s.marker);
  const endOfPart = (
    <div
      key="eop"
      className="eop-row"
      title="End of Part · features below are rolled back (drag the timeline marker or use the context menu)"
    >
      End of Part
    </div>
  );
  const featureList: ReactNode[] = featureRows.map((r) => featureRow(r.f, r.index));
  featureList.splice(eop, 0, endOfPart);

  const sketchesShown = s.view.sketches !== false;
  const workShown = s.view.workFeatures !== false;
  const planeNames = Object.keys(ORIGIN_PLANES) as OriginPlaneName[];

  return (
    <div className="card browser" onClick={() => setMenu(null)} onContextMenu={(e) => e.preventDefault()}>
      <div className="browser-head">
        <span className="section-title">{asm?.inPlace && asm.name ? `${asm.name} · component` : 'Model'}</span>
        <span className="count">{countText(bodies.length, 'body', 'bodies')}</span>
      </div>
      <FolderRow title="Document Settings" open={open.settings} toggle={toggle('settings')}>
        <div className="tree-row" onClick={() => useStore.getState().setDialog('docSettings')}>
          <Icon name="options" size={16} />
          <span className="label">{`Units: ${s.units === 'in' ? 'inch, lb' : 'mm, g'}`}</span>
        </div>
        <div className="tree-row">
          <Icon name={s.env === 'sheet' ? 'sheet' : 'cube'} size={16} />
          <span className="label">{s.env === 'sheet' ? 'Sheet Metal Design' : 'Part Design'}</span>
        </div>
        <div className="tree-row" onClick={() => useStore.getState().showProperties()}>
          <Icon name="material" size={16} />
          <span className="label">{`Material: ${s.material}`}</span>
        </div>
      </FolderRow>
      <FolderRow
        title="Origin"
        open={open.origin}
        toggle={toggle('origin')}
        eye={
          <Eye
            on={s.showOriginPlanes}
            title="Toggle origin planes"
            toggle={() => useStore.getState().setOriginPlanes(!useStore.getState().showOriginPlanes)}
          />
        }
      >
        {planeNames.map((p) => (
          <div key={p} className="tree-row" onDoubleClick={() => S().startSketch(ORIGIN_PLANES[p])}>
            <Icon name="plane" size={16} />
            <span className="label">{`${p} Plane`}</span>
          </div>
        ))}
      </FolderRow>
      {bodies.length ? (
        <FolderRow
          title="Bodies"
          open={open.bodies}
          toggle={toggle('bodies')}
          eye={
            s.hiddenBodies.length ? (
              <Eye on={false} title="Show all bodies" toggle={() => S().showAllBodies()} />
            ) : undefined
          }
        >
          {bodies.map((b, i) => {
            const hidden = s.hiddenBodies.includes(i);
            const items: PopupItem[] = [
              { label: hidden ? 'Show' : 'Hide', run: () => S().toggleBody(i) },
              {
                label: 'Move Body',
                disabled: busy,
                run: () => {
                  S().startCommand('moveBody');
                  if (S().command?.kind === 'moveBody') S().presetDraft({ body: i } as Partial<Feature>);
                },
              },
              ...(s.hiddenBodies.length ? [{ label: 'Show All Bodies', run: () => S().showAllBodies() }] : []),
            ];
            return (
              <div
                key={i}
                className={`tree-row${hidden ? ' hidden' : ''}`}
                title={bodyTip(b)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  setMenu({ x: e.clientX, y: e.clientY, items });
                }}
              >
                <Icon name="body" size={16} />
                <span className="label">{bodyLabel(b, i)}</span>
                <Eye on={!hidden} title={hidden ? 'Show' : 'Hide'} toggle={() => S().toggleBody(i)} />
              </div>
            );
          })}
        </FolderRow>
      ) : null}
      <FolderRow
        title="Sketches"
        open={open.sketches}
        toggle={toggle('sketches')}
        eye={
          <Eye
            on={sketchesShown}
            title={sketchesShown ? 'Hide all sketches' : 'Show sketches'}
            toggle={() => S().setView({ sketches: !sketchesShown })}
          />
        }
      >
        {rowsOf('sketches').map((r) => featureRow(r.f, r.index))}
      </FolderRow>
      <FolderRow
        title="Construction"
        open={open.construction}
        toggle={toggle('construction')}
        eye={
          <Eye
            on={workShown}
            title={workShown ? 'Hide all work features' : 'Show work features'}
            toggle={() => S().setView({ workFeatures: !workShown })}
          />
        }
      >
        {rowsOf('construction').map((r) => featureRow(r.f, r.index))}
      </FolderRow>
      <FolderRow title="Features" open={open.features} toggle={toggle('features')}>
        {featureList}
      </FolderRow>
      {mesh?.browser?.()}
      {s.features.length === 0 ? <div className="browser-hint">{ownStart?.() || partStartHint(s.env)}</div> : null}
      {menu ? <PopupMenu x={menu.x} y={menu.y} items={menu.items} onClose={closeMenu} /> : null}
    </div>
  );
}
