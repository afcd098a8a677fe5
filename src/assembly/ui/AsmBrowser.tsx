// The assembly browser: its occurrences and joints, their badges, menus and inline renaming.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { Icon } from '../../components/ui/Icons';
import { PopupMenu, type PopupItem } from '../../components/ui/PopupMenu';
import { Eye, FolderRow, RenameField } from '../../components/ui/treeParts';
import { useStore } from '../../model/store';
import { useAsm } from '../store';
import type { AsmSel } from '../store/state';
import { asmTree } from './browserTree';
import { useActions } from './context';
import { jointMenu, occMenu, type Menu } from './menus';
import { JOINT_ICON } from './tab';

/** A menu as the popup shows it: a separator marks the entry after it. */
export function popupItems(menu: Menu): PopupItem[] {
  return menu.flatMap((e, i) =>
    e === 'sep' ? [] : [{ label: e.label, run: e.run, sep: menu[i - 1] === 'sep', danger: e.label === 'Delete' }],
  );
}

/** A tree row's classes: the row and each mark that applies. */
const rowClass = (...marks: (string | false | null)[]) => ['tree-row', ...marks].filter(Boolean).join(' ');

const additive = (e: React.MouseEvent) => e.shiftKey || e.ctrlKey || e.metaKey;

export function AsmBrowser() {
  const act = useActions();
  const s = useAsm(
    useShallow((st) => ({ doc: st.doc, sel: st.sel, results: st.results, status: st.status, outdated: st.outdated })),
  );
  const docName = useStore((st) => st.docName);
  const [open, setOpen] = useState({ components: true, joints: true });
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; items: PopupItem[] } | null>(null);
  if (!s.doc) return null;
  const doc = s.doc;
  const tree = asmTree(doc, s.results, s.status, s.outdated);
  const isSel = (kind: AsmSel['kind'], id: string) => s.sel.some((e) => e.kind === kind && e.id === id);
  const click = (e: React.MouseEvent, item: AsmSel) => {
    if (!additive(e)) act.select([item]);
    else if (isSel(item.kind, item.id)) act.select(s.sel.filter((x) => !(x.kind === item.kind && x.id === item.id)));
    else act.select([...s.sel, item]);
  };
  const openMenu = (e: React.MouseEvent, item: AsmSel, m: Menu) => {
    e.preventDefault();
    e.stopPropagation();
    act.select([item]);
    setMenu({ x: e.clientX, y: e.clientY, items: popupItems(m) });
  };
  const rename = (id: string, apply: (name: string) => void) => (name: string | null) => {
    setRenaming(null);
    if (name) apply(name);
  };
  const toggle = (k: keyof typeof open) => () => setOpen((o) => ({ ...o, [k]: !o[k] }));
  return (
    <div className="card browser asm-browser" onClick={() => setMenu(null)} onContextMenu={(e) => e.preventDefault()}>
      <div className="browser-head">
        <span className="section-title">{docName}</span>
        <span className="count">{tree.count}</span>
      </div>
      {tree.occs.length ? (
        <FolderRow title="Components" open={open.components} toggle={toggle('components')}>
          {tree.occs.map((r) => (
            <div
              key={r.id}
              data-occ={r.id}
              className={rowClass(isSel('occ', r.id) && 'selected', r.hidden && 'rolled', !!r.error && 'failed')}
              title={r.title}
              onClick={(e) => click(e, { kind: 'occ', id: r.id })}
              onDoubleClick={() => (r.icon === 'link' ? act.openPart(r.id) : act.editInPlace(r.id))}
              onContextMenu={(e) =>
                openMenu(
                  e,
                  { kind: 'occ', id: r.id },
                  occMenu(doc, r.id, s.outdated, act, () => setRenaming(r.id)),
                )
              }
            >
              <Icon name={r.icon} size={16} />
              {renaming === r.id ? (
                <RenameField name={r.name} selectAll done={rename(r.id, (n) => act.renameOcc(r.id, n))} />
              ) : (
                <span className="label">{r.name}</span>
              )}
              {r.grounded ? (
                <span title="Grounded" className="badge">
                  <Icon name="ground" size={14} />
                </span>
              ) : null}
              {r.outdated ? (
                <span title="Changed on disk" className="mark">
                  <Icon name="refresh" size={14} />
                </span>
              ) : null}
              {r.error ? (
                <span title={r.error} className="mark">
                  <Icon name="warning" size={14} />
                </span>
              ) : null}
              <Eye on={!r.hidden} title={r.hidden ? 'Show' : 'Hide'} toggle={() => act.toggleHidden(r.id)} />
            </div>
          ))}
        </FolderRow>
      ) : (
        <div className="hint asm-empty">
          <b>Insert</b> a saved part, or make a <b>New Component</b> here. Then join them with a <b>Joint</b> (J).
        </div>
      )}
      {tree.joints.length ? (
        <FolderRow title="Joints" open={open.joints} toggle={toggle('joints')}>
          {tree.joints.map((r) => (
            <div
              key={r.id}
              data-joint={r.id}
              className={rowClass(
                isSel('joint', r.id) && 'selected',
                r.suppressed && 'suppressed',
                !!r.problem && 'failed',
              )}
              title={r.title}
              onClick={(e) => click(e, { kind: 'joint', id: r.id })}
              onDoubleClick={() => act.editJoint(r.id)}
              onContextMenu={(e) =>
                openMenu(
                  e,
                  { kind: 'joint', id: r.id },
                  jointMenu(doc, r.id, act, () => setRenaming(r.id)),
                )
              }
            >
              <Icon name={JOINT_ICON[r.type]} size={16} />
              {renaming === r.id ? (
                <RenameField name={r.name} selectAll done={rename(r.id, (n) => act.renameJoint(r.id, n))} />
              ) : (
                <span className="label">{r.name}</span>
              )}
              {r.problem ? <Icon name="warning" size={14} className="mark" /> : null}
            </div>
          ))}
        </FolderRow>
      ) : null}
      {menu ? <PopupMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}
