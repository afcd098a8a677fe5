// The rows of the assembly browser: its title line, one row per occurrence and one per joint.
import { jointLabel, type AsmDoc, type JointType } from '../types';

export interface OccRow {
  id: string;
  name: string;
  icon: 'link' | 'component';
  grounded: boolean;
  /** Its linked file changed on disk. */
  outdated: boolean;
  /** Its component's rebuild error. */
  error: string | null;
  hidden: boolean;
  title: string;
}

export interface JointRow {
  id: string;
  name: string;
  type: JointType;
  problem: string | null;
  suppressed: boolean;
  title: string;
}

export interface AsmTree {
  count: string;
  occs: OccRow[];
  joints: JointRow[];
}

/** What the browser reads of a component's rebuild. */
export interface TreeResult {
  error?: string;
}

export function asmTree(
  doc: AsmDoc,
  results: Readonly<Record<string, TreeResult | undefined>>,
  status: Readonly<Record<string, string | undefined>>,
  outdated: readonly string[],
): AsmTree {
  const n = doc.occurrences.length;
  const occs = doc.occurrences.map((o): OccRow => {
    const comp = doc.components.find((c) => c.id === o.comp);
    const path = comp?.source?.path;
    const old = !!comp && outdated.includes(comp.id);
    return {
      id: o.id,
      name: o.name,
      icon: path ? 'link' : 'component',
      grounded: !!o.grounded,
      outdated: old,
      error: results[o.comp]?.error ?? null,
      hidden: !!o.hidden,
      title: path
        ? `Linked to ${path}${old ? ' - changed on disk, Update to get it' : ''}`
        : 'Double-click to edit in place · right-click for more',
    };
  });
  const nameOf = (id: string) => doc.occurrences.find((o) => o.id === id)?.name ?? '?';
  const joints = doc.joints.map((j): JointRow => {
    const problem = status[j.id] ?? null;
    return {
      id: j.id,
      name: j.name,
      type: j.type,
      problem,
      suppressed: !!j.suppressed,
      title: problem ?? `${jointLabel(j.type)} · ${nameOf(j.a.occ)} to ${nameOf(j.b.occ)} · double-click to edit`,
    };
  });
  return { count: `Assembly · ${n} ${n === 1 ? 'component' : 'components'}`, occs, joints };
}
