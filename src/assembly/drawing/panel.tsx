// The assembly drawing's side panel: the selected balloon or parts list, and the assembly itself -
// whether the views are up to date, changed linked parts, the joints to drive, undo and redo.
import { drawingActions, useDrawing } from '../../drawing/store';
import { useAsm } from '../store/core';
import { redoAsm, undoAsm } from '../store/history';
import { checkSources, updateFromFile } from '../store/lifecycle';
import { driveJoint, movableJoints } from '../store/motion';
import { NumField } from '../../components/ui/controls';
import { jointDofs, jointLabel } from '../types/records';
import { bomRows } from '../ui/bom';
import { PARTS_LIST_ID } from './sheetItems';

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

function SelectedItem() {
  const selected = useDrawing((s) => s.selected);
  const sheet = useDrawing((s) => s.sheets[s.active]);
  const doc = useAsm((s) => s.doc);
  const results = useAsm((s) => s.results);
  if (!doc || !sheet || !selected) return null;
  const rows = bomRows(doc, results);
  const balloon = sheet.balloons?.find((b) => b.id === selected);
  let title: string, detail: string, hint: string;
  if (selected === PARTS_LIST_ID && sheet.partsList) {
    title = 'Parts List';
    detail = plural(rows.length, 'item');
    hint = 'Drag the table to move it. It lists every part of the assembly.';
  } else if (balloon) {
    const occ = doc.occurrences.find((o) => o.id === balloon.occ);
    const item = rows.findIndex((r) => r.id === occ?.comp) + 1;
    title = `Balloon ${item || ''}`.trim();
    detail = occ?.name ?? '';
    hint = 'Drag the balloon to move it - its leader stays on the part, also when the part moves.';
  } else return null;
  return (
    <div className="dw-card">
      <div className="section-title">{title}</div>
      <div>{detail}</div>
      <div className="dw-tip">{hint}</div>
      <div className="dw-buttons">
        <button onClick={() => drawingActions.deleteSelected()}>Delete</button>
      </div>
    </div>
  );
}

function AssemblyCard() {
  const busy = useDrawing((s) => s.busy);
  const doc = useAsm((s) => s.doc);
  const outdated = useAsm((s) => s.outdated);
  const canUndo = useAsm((s) => s.past.length > 0);
  const canRedo = useAsm((s) => s.future.length > 0);
  if (!doc) return null;
  return (
    <div className="dw-card">
      <div className="section-title">Assembly</div>
      <div className="dw-tip">{busy ? 'updating views…' : 'views follow it'}</div>
      {outdated.length ? (
        <div className="dw-buttons">
          <button onClick={() => void updateFromFile(outdated)}>
            Update {plural(outdated.length, 'changed part')}
          </button>
        </div>
      ) : null}
      {movableJoints(doc.joints).map((j) => (
        <fieldset key={j.id} className="asm-drive">
          <legend>
            {j.name} · {jointLabel(j.type)}
          </legend>
          {jointDofs(j.type).map((dof, i) => (
            <NumField
              key={dof.name}
              label={dof.name}
              unit={dof.turns ? '°' : 'mm'}
              value={j.values?.[i] ?? 0}
              onChange={(v) => {
                const values = jointDofs(j.type).map((_, k) => j.values?.[k] ?? 0);
                values[i] = v;
                driveJoint(j.id, values);
              }}
              // no command runs in the drawing: Enter only keeps the value
              onEnter={() => undefined}
            />
          ))}
        </fieldset>
      ))}
      <div className="dw-buttons">
        <button title="Undo the last assembly change" disabled={!canUndo} onClick={undoAsm}>
          Undo
        </button>
        <button title="Redo the assembly change" disabled={!canRedo} onClick={redoAsm}>
          Redo
        </button>
        <button title="Look for changed linked parts" onClick={() => void checkSources()}>
          Check links
        </button>
      </div>
    </div>
  );
}

/** The panel's cards while an assembly's drawing is open. */
export function AsmDrawingPanel() {
  return (
    <>
      <SelectedItem />
      <AssemblyCard />
    </>
  );
}
