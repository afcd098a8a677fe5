// The 200-hole plate the benchmarks draw and render: its kernel document, and its rebuild bundle from
// `korvel --serve`.
import { startKorvel } from '../scripts/scenePage.mjs';

/** The 200-hole plate (200 × 100 × 10 mm, 20 × 10 holes of 4 mm) as a kernel document. */
export function plateDocument() {
  const plane = (o, x, n) => ({ origin: o, xDir: x, normal: n });
  const loop = (pts) => pts.map((a, i) => ({ k: 'line', a, b: pts[(i + 1) % pts.length] }));
  const holes = [];
  for (let i = 0; i < 20; i++)
    for (let j = 0; j < 10; j++) holes.push({ loops: [[{ k: 'circle', c: [5 + 10 * i, -(5 + 10 * j)], r: 2 }]] });
  return {
    features: [
      {
        id: 's1',
        type: 'sketch',
        plane: plane([0, 0, 0], [1, 0, 0], [0, 0, 1]),
        geom: [],
        regions: [
          {
            loops: [
              loop([
                [0, 0],
                [200, 0],
                [200, 100],
                [0, 100],
              ]),
            ],
          },
        ],
      },
      { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: 10 },
      { id: 's2', type: 'sketch', plane: plane([0, 0, 10], [1, 0, 0], [0, 0, -1]), geom: [], regions: holes },
      { id: 'h1', type: 'extrude', sketch: 's2', regions: holes.map((_, i) => i), distance: 10, operation: 'cut' },
    ],
  };
}

/** The plate's rebuild bundle, from a `korvel --serve` started for it and stopped again. */
export async function plateBundle() {
  const korvel = await startKorvel();
  try {
    return await korvel.rebuild(plateDocument());
  } finally {
    korvel.close();
  }
}
