// A small drawing for the writer tests: a plate with a hole seen from the front, its section, dimensions and notes.
import type { DrawingSheet, DrawingView } from '../../model/types';
import type { P2, VLine } from './prims';

export function rect(x0: number, y0: number, x1: number, y1: number): P2[] {
  return [
    [x0, y0],
    [x1, y0],
    [x1, y1],
    [x0, y1],
    [x0, y0],
  ];
}

export function ring(cx: number, cy: number, r: number, n = 48): P2[] {
  return Array.from({ length: n + 1 }, (_, i): P2 => {
    const a = (i / n) * 2 * Math.PI;
    return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
  });
}

export const FRONT: DrawingView = {
  id: 'v1',
  name: 'Front',
  kind: 'base',
  dir: [0, 0, 1],
  xdir: [1, 0, 0],
  x: 120,
  y: 120,
  scale: 1,
  hidden: true,
};

export const SECTION: DrawingView = {
  id: 'v2',
  name: 'A-A',
  kind: 'section',
  dir: [1, 0, 0],
  xdir: [0, 0, -1],
  x: 260,
  y: 120,
  scale: 1,
  hidden: false,
  parent: 'v1',
  section: { origin: [50, 0, 0], label: 'A', vertical: true, at: 50 },
};

/** Lines as the core answers them: a 100 x 50 plate with a hole of radius 10, and its cut at x = 50. */
export function plateLines(): Record<string, VLine[]> {
  return {
    v1: [
      [0, rect(0, 0, 100, 50)],
      [0, ring(50, 25, 10)],
      [
        3,
        [
          [40, 0],
          [40, 50],
        ],
      ],
    ],
    // The cut face: 20 deep, the hole leaving a gap from y 15 to 35, as two rectangles in pieces.
    v2: [
      [
        4,
        [
          [-20, 0],
          [0, 0],
          [0, 15],
        ],
      ],
      [
        4,
        [
          [0, 15],
          [-20, 15],
          [-20, 0],
        ],
      ],
      [4, rect(-20, 35, 0, 50)],
      [
        3,
        [
          [-10, 0],
          [-10, 50],
        ],
      ],
    ],
  };
}

export function plateSheet(patch: Partial<DrawingSheet> = {}): DrawingSheet {
  return {
    id: 'sh1',
    name: 'Sheet:1',
    paper: 'A3',
    landscape: true,
    views: [FRONT, SECTION],
    dims: [
      { id: 'd1', view: 'v1', a: [0, 0], b: [100, 0], kind: 'horizontal', offset: -10 },
      { id: 'd2', view: 'v1', a: [100, 0], b: [100, 50], kind: 'vertical', offset: -10 },
      { id: 'd3', view: 'v1', a: [50, 25], b: [60, 25], kind: 'diameter', offset: 8 },
      { id: 'd4', view: 'v1', a: [0, 50], b: [100, 0], kind: 'aligned', offset: 6 },
    ],
    notes: [{ id: 'n1', x: 30, y: 30, text: 'Break sharp edges\nAll dimensions in mm', size: 3.5 }],
    title: {
      title: 'Plate',
      drawnBy: 'K. Developer',
      material: 'Steel S235',
      partNo: 'PL-001',
      scale: '1:1',
      date: '2026-12-14',
      company: 'Tavisk',
    },
    projection: 'first',
    ...patch,
  };
}
