// The bill of materials and the interference results in the right panel.
import { Icon } from '../../components/ui/Icons';
import { fmtVolume } from '../../model/units';
import type { InterferenceTool } from '../store/state';
import type { AsmDoc } from '../types';
import { fmtMass, type BomRow } from './bom';
import { useActions } from './context';
import { Report } from './parts';

const volumeText = (mm3: number) => fmtVolume(mm3).join(' ');

export function BomPanel({ rows }: { rows: BomRow[] }) {
  const act = useActions();
  const parts = rows.reduce((n, r) => n + r.qty, 0);
  return (
    <Report icon="bom" title="Bill of Materials" sub={`${parts} parts`} done={act.toggleBom}>
      <table className="asm-bom">
        <thead>
          <tr>
            <th>#</th>
            <th>Part</th>
            <th>Qty</th>
            <th>Material</th>
            <th>Mass</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={r.id} title={`${r.linked ?? 'made in this assembly'} · ${volumeText(r.volume)}`}>
              <td>{i + 1}</td>
              <td>
                {r.linked ? <Icon name="link" size={12} /> : null}
                {r.name}
              </td>
              <td>{r.qty}</td>
              <td>{r.material}</td>
              <td>{fmtMass(r.mass)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </Report>
  );
}

export function InterferencePanel({ tool, doc }: { tool: InterferenceTool; doc: AsmDoc }) {
  const act = useActions();
  const name = (id: string) => doc.occurrences.find((o) => o.id === id)?.name ?? id;
  const hits = tool.hits ?? [];
  return (
    <Report
      icon="interference"
      title="Interference"
      sub={tool.busy ? 'checking…' : `${hits.length} found`}
      done={() => act.cancelTool()}
    >
      {tool.busy ? (
        <div className="hint">Checking every pair of components with the solid kernel…</div>
      ) : hits.length ? (
        hits.map((h, i) => (
          <div
            key={i}
            className="tree-row asm-hit"
            role="button"
            onClick={() =>
              act.select([
                { kind: 'occ', id: h.a },
                { kind: 'occ', id: h.b },
              ])
            }
          >
            <Icon name="warning" size={14} className="mark" />
            <span className="label">{`${name(h.a)} ↔ ${name(h.b)}`}</span>
            <span className="value">{volumeText(h.volume)}</span>
          </div>
        ))
      ) : (
        <div className="hint">No interference: no two components overlap.</div>
      )}
    </Report>
  );
}
