// The assembly's right panel: the running command's dialog or report, else the selection's properties or the summary.
import { useShallow } from 'zustand/react/shallow';
import { useAsm } from '../store';
import { bomRows } from './bom';
import { JointDialog } from './JointDialog';
import { DriveDialog, MoveDialog } from './motionDialogs';
import { JointProperties, OccProperties, Summary } from './properties';
import { BomPanel, InterferencePanel } from './reports';
import { useUnits } from '../../components/ui/useUnits';

function Body() {
  const s = useAsm(
    useShallow((st) => ({
      doc: st.doc,
      tool: st.tool,
      sel: st.sel,
      results: st.results,
      status: st.status,
      outdated: st.outdated,
      animating: st.animating,
    })),
  );
  useUnits();
  const { doc, tool } = s;
  if (!doc) return null;
  if (tool?.kind === 'joint') {
    const names = Object.fromEntries(doc.occurrences.map((o) => [o.id, o.name]));
    return <JointDialog tool={tool} names={names} problem={s.status[tool.draft.id] ?? null} animating={s.animating} />;
  }
  if (tool?.kind === 'move') return <MoveDialog tool={tool} doc={doc} />;
  if (tool?.kind === 'drive') return <DriveDialog tool={tool} doc={doc} animating={s.animating} />;
  if (tool?.kind === 'bom') return <BomPanel rows={bomRows(doc, s.results)} />;
  if (tool?.kind === 'interference') return <InterferencePanel tool={tool} doc={doc} />;
  const [one] = s.sel;
  if (s.sel.length === 1 && one.kind === 'occ') {
    const occ = doc.occurrences.find((o) => o.id === one.id);
    if (occ)
      return (
        <OccProperties
          doc={doc}
          occ={occ}
          result={s.results[occ.comp]}
          row={bomRows(doc, s.results).find((r) => r.id === occ.comp)}
          outdated={s.outdated.includes(occ.comp)}
        />
      );
  }
  if (s.sel.length === 1 && one.kind === 'joint') {
    const j = doc.joints.find((x) => x.id === one.id);
    if (j) return <JointProperties doc={doc} joint={j} problem={s.status[j.id]} />;
  }
  return <Summary doc={doc} sel={s.sel} />;
}

export function AsmPanel() {
  return (
    <aside className="card right-panel" data-panel="assembly">
      <Body />
    </aside>
  );
}
