// The new-design dialog: pick what to design, name it and choose its unit.
import { useEffect, useState } from 'react';
import { useStore } from '../model/store';
import { Modal, Seg } from './Dialogs';
import { Icon } from './ui/Icons';
import { commandOf, useEnvironment } from '../environments/registry';
import { useShellUi } from './shellUi';

export type DesignKind = 'part' | 'sheet' | 'mesh' | 'drawing' | 'assembly';

export const KINDS: readonly { kind: DesignKind; icon: string; label: string; desc: string; name: string }[] = [
  {
    kind: 'part',
    icon: 'cube',
    label: 'Part Design',
    desc: 'Create sketches and bodies to model a single part to manufacture or use in an assembly.',
    name: 'Part1',
  },
  {
    kind: 'sheet',
    icon: 'sheet',
    label: 'Sheet Metal Part',
    desc: 'A part made from bent sheet: faces, flanges and bends, with the flat pattern for cutting.',
    name: 'SheetMetal1',
  },
  {
    kind: 'mesh',
    icon: 'mesh',
    label: 'Mesh / Scan',
    desc: 'Start from a scanned or downloaded mesh (STL / OBJ / PLY): repair it and fit real CAD geometry to it.',
    name: 'Scan1',
  },
  {
    kind: 'drawing',
    icon: 'drawing',
    label: 'Drawing',
    desc: 'A 2D drawing of the part that is open now: views, sections and dimensions, exported as PDF / DXF.',
    name: 'Drawing1',
  },
  {
    kind: 'assembly',
    icon: 'component',
    label: 'Assembly Design',
    desc: 'Parts placed and jointed together: insert saved parts or make new components here, then Rigid, Revolute, Slider ... joints, drive and animate them.',
    name: 'Assembly1',
  },
];

export const NEW_UNITS_KEY = 'korvel.newUnits';

export function storedNewUnits(): 'mm' | 'in' {
  try {
    return globalThis.localStorage?.getItem(NEW_UNITS_KEY) === 'in' ? 'in' : 'mm';
  } catch {
    return 'mm';
  }
}

function storeNewUnits(units: 'mm' | 'in'): void {
  try {
    globalThis.localStorage?.setItem(NEW_UNITS_KEY, units);
  } catch {
    // the choice still applies to this design
  }
}

/** Without document tabs, a new part or sheet-metal part replaces the open one after the user agrees to lose changes. */
function createInPlace(kind: DesignKind, name: string, units: 'mm' | 'in'): void {
  const s = useStore.getState();
  if (kind === 'drawing' || kind === 'mesh') {
    s.setEnv(kind);
    return;
  }
  if (kind === 'assembly') {
    s.toast('Assembly Design is not available in this version yet');
    return;
  }
  if (s.dirty && !window.confirm(`Discard the changes to ${s.docName}?`)) return;
  s.newDocument();
  useStore.getState().initDocument({ name, units });
  if (kind === 'sheet') useStore.getState().setEnv('sheet');
}

export function NewDesignDialog() {
  const open = useShellUi((u) => u.newDialog);
  if (!open) return null;
  return <NewDesignBody close={() => useShellUi.getState().set({ newDialog: false })} />;
}

function NewDesignBody({ close }: { close: () => void }) {
  const [kind, setKind] = useState<DesignKind>('part');
  const [name, setName] = useState('');
  const [units, setUnits] = useState<'mm' | 'in'>(storedNewUnits);
  const chosen = KINDS.find((k) => k.kind === kind)!;
  const suggestName = useEnvironment('files')?.state?.suggestName;
  const create = (k: DesignKind = kind) => {
    storeNewUnits(units);
    // a drawing has no name field: a name typed for another kind is not its own
    const typed = k === 'drawing' ? '' : name.trim();
    close();
    // an empty name is the tabs' to fill: they number it past the names already open
    const newTab = commandOf('docs.newTab');
    if (newTab) newTab({ kind: k, name: typed, units });
    else createInPlace(k, typed || KINDS.find((x) => x.kind === k)!.name, units);
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        e.stopPropagation();
        create();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });
  return (
    <Modal title="What do you want to design?" onClose={close} wide>
      <div className="new-design">
        <div className="kinds">
          {KINDS.map((k) => (
            <button
              key={k.kind}
              className={`kind${k.kind === kind ? ' on' : ''}`}
              onClick={() => setKind(k.kind)}
              onDoubleClick={() => create(k.kind)}
            >
              <Icon name={k.icon} size={30} />
              <span>{k.label}</span>
            </button>
          ))}
        </div>
        <div className="detail">
          <b>{chosen.label}</b>
          <span className="hint">{chosen.desc}</span>
          {kind !== 'drawing' ? (
            <>
              <label>
                Name{' '}
                <input
                  className="field"
                  style={{ width: '100%' }}
                  placeholder={suggestName?.(kind) ?? chosen.name}
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                />
              </label>
              <span>Units</span>
              <Seg
                value={units}
                options={[
                  ['mm', 'Millimetre (mm)'],
                  ['in', 'Inch (in)'],
                ]}
                set={setUnits}
              />
            </>
          ) : null}
        </div>
      </div>
      <div className="buttons">
        <button className="btn" onClick={close}>
          Cancel
        </button>
        <button className="btn primary" onClick={() => create()}>
          Create
        </button>
      </div>
    </Modal>
  );
}
