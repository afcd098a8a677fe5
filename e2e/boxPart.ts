// A part for the view's browser and desktop tests: a 40 × 20 mm rectangle on the ground plane, extruded
// 10 mm up, so one box stands on the grid with its top face towards the default view.
const rect: [number, number][] = [
  [0, 0],
  [40, 0],
  [40, 20],
  [0, 20],
];

const lines = rect.map((a, i) => ({ id: `l${i + 1}`, k: 'line', a, b: rect[(i + 1) % 4], construction: false }));

export const BOX_PART = {
  format: 'korvel',
  version: 1,
  name: 'Box',
  units: 'mm',
  features: [
    {
      id: 's1',
      name: 'Sketch1',
      type: 'sketch',
      plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
      sketch: {
        points: [{ id: 'o', x: 0, y: 0, fixed: true }, ...rect.map(([x, y], i) => ({ id: `p${i + 1}`, x, y }))],
        entities: rect.map((_, i) => ({ id: `l${i + 1}`, kind: 'line', p1: `p${i + 1}`, p2: `p${((i + 1) % 4) + 1}` })),
        constraints: [],
      },
      geom: lines,
      regions: [{ loops: [lines.map(({ k, a, b }) => ({ k, a, b }))], area: 800, poly: rect, holes: [] }],
    },
    {
      id: 'f1',
      name: 'Extrusion1',
      type: 'extrude',
      sketch: 's1',
      regions: [0],
      distance: 10,
      distance2: 0,
      direction: 'one',
      through: false,
      reverse: false,
      operation: 'new',
    },
  ],
  appearances: {},
};
