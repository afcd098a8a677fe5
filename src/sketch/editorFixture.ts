// A stand-in for the sketch editor's commit in tests: dimensions named and evaluated, then solved, and a
// change the solver rejects refused, as the part store does with the open sketch.
import { prepareDims } from './dims';
import { solve } from './solver';
import type { SketchData } from './types';

export interface FixtureEditor {
  sk: SketchData;
  commits: number;
  commit(next: SketchData): boolean;
  read(): SketchData;
  newId(prefix: string): string;
}

export function fixtureEditor(start: SketchData): FixtureEditor {
  let n = 0;
  const ed: FixtureEditor = {
    sk: solve(prepareDims(start, false).sketch).sketch,
    commits: 0,
    commit(next) {
      const r = solve(prepareDims(next, false).sketch);
      if (!r.ok) return false;
      ed.sk = r.sketch;
      ed.commits++;
      return true;
    },
    read: () => ed.sk,
    newId: (prefix) => `${prefix}new${n++}`,
  };
  return ed;
}
