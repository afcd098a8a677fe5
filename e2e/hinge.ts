// An assembly the browser tests and the drag benchmark open: a grounded plate, a block turning on it about a
// revolute joint, and a second block standing free beside the plate.
import { assemblyFileText } from '../src/assembly/types/file';
import type { AsmDoc } from '../src/assembly/types/records';
import { extrudedRectangle } from './parts';

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

/**
 * The plate (60 × 40 × 6, grounded) and a block (20 × 20 × 30) standing on it, turning about Z through the
 * plate's middle on a revolute joint; the free block (occurrence "of") stands at x = 80.
 */
export function hingeDoc(): AsmDoc {
  const part = (w: number, h: number, d: number) => ({ features: extrudedRectangle(w, h, d), appearances: {} });
  return {
    components: [
      { id: 'cp', name: 'plate', part: part(60, 40, 6) },
      { id: 'cb', name: 'block', part: part(20, 20, 30) },
    ],
    occurrences: [
      { id: 'op', comp: 'cp', name: 'plate:1', T: [...IDENTITY], grounded: true },
      { id: 'ob', comp: 'cb', name: 'block:1', T: [...IDENTITY] },
      { id: 'of', comp: 'cb', name: 'block:2', T: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 80, 0, 0, 1] },
    ],
    joints: [
      {
        id: 'j1',
        name: 'Revolute1',
        type: 'revolute',
        a: { occ: 'ob', o: [10, 10, 0], z: [0, 0, -1], x: [1, 0, 0] },
        b: { occ: 'op', o: [30, 20, 6], z: [0, 0, 1], x: [1, 0, 0] },
        offset: [0, 0, 0],
        angle: 0,
        values: [0],
      },
    ],
  };
}

/** The hinge as an assembly file's text. */
export const hingeFileText = (): string =>
  assemblyFileText({ name: 'hinge', units: 'mm', doc: hingeDoc(), drawings: [] });
