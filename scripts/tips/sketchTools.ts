// The tool-tip parts of the sketch creation tools: each shape drawn by the tool itself, with clicks in the
// sketch editor's logic, on the front plane and seen straight on.
import { sketchGeom, computeRegions } from '../../src/sketch/profiles';
import { SketchBuilder } from '../../src/sketch/builder';
import type { SketchData, V2 } from '../../src/sketch/types';
import type { SketchFeature, V3 } from '../../src/model/types';
import { openEditor, triangle } from '../../src/viewport/sketch/editorFixture';
import type { SketchToolId } from '../../src/sketch/toolIds';

/** A feature as the picture page takes it. */
export type Feature = { id: string; type: string; [k: string]: unknown };
type Step = V2 | 'enter' | { tool: SketchToolId };

/** The front plane, seen straight on in every sketch picture. */
export const FRONT = { origin: [0, 0, 0] as V3, xDir: [1, 0, 0] as V3, normal: [0, 0, 1] as V3 };

/** A finished sketch feature of `sk` on the front plane. */
export function feature(id: string, sk: SketchData): Feature {
  const f: SketchFeature = {
    id,
    name: id,
    type: 'sketch',
    plane: FRONT,
    sketch: sk,
    geom: sketchGeom(sk),
    regions: computeRegions(sk),
  };
  return f as unknown as Feature;
}

/** The sketch a tool draws from these steps, started on `start`. */
export function drawn(tool: SketchToolId, steps: Step[], start?: SketchData): SketchData {
  const ed = openEditor(tool, start);
  try {
    for (const s of steps) {
      if (s === 'enter') ed.core.enter();
      else if ('tool' in s) ed.tool(s.tool);
      else ed.click(s[0], s[1]);
    }
    return ed.sketch();
  } finally {
    ed.close();
  }
}

const SHAPES: [SketchToolId, Step[]][] = [
  [
    'line',
    [
      [0, 0],
      [30, 0.5],
      [30, 20],
      [12, 32],
    ],
  ],
  ['centerline', [{ tool: 'rect' }, [8, 0], [20, 30], { tool: 'centerline' }, [0, -6], [0, 36]]],
  [
    'circle',
    [
      [20, 15],
      [32, 15],
    ],
  ],
  [
    'rect',
    [
      [0, 0],
      [40, 25],
    ],
  ],
  [
    'rectCenter',
    [
      [20, 15],
      [38, 27],
    ],
  ],
  [
    'rect3',
    [
      [0, 0],
      [30, 15],
      [18, 32],
    ],
  ],
  [
    'ellipse',
    [
      [20, 15],
      [40, 22],
      [22, 23],
    ],
  ],
  [
    'arc',
    [
      [0, 0],
      [40, 0],
      [20, 14],
    ],
  ],
  [
    'arcCenter',
    [
      [20, 0],
      [40, 0],
      [2, 12],
    ],
  ],
  [
    'slot',
    [
      [0, 0],
      [36, 0],
      [18, 8],
    ],
  ],
  ['spline', [[0, 0], [12, 16], [26, 4], [40, 20], 'enter']],
  [
    'point',
    [
      [8, 8],
      [30, 22],
      [22, 4],
    ],
  ],
  [
    'centerPoint',
    [
      [8, 8],
      [30, 22],
      [22, 4],
    ],
  ],
];

function startLine(): SketchData {
  const b = new SketchBuilder();
  b.line(b.point(0, 0), b.point(25, 0));
  return b.sk;
}

export interface SketchTip {
  key: string;
  before: Feature[];
  added: Feature[];
  dir: V3;
}

/** Each drawing tool's picture: its shape (and for the tangent tools the geometry it starts from). */
export function sketchTips(): SketchTip[] {
  const dir: V3 = [0, 0, 1];
  const plain = SHAPES.map(([tool, steps]) => ({
    key: `sk-${tool}`,
    before: [],
    added: [feature('s1', drawn(tool, steps))],
    dir,
  }));
  const line = startLine();
  const tri = triangle();
  return [
    ...plain,
    {
      key: 'sk-arcTangent',
      before: [feature('s1', line)],
      added: [
        feature(
          's2',
          drawn(
            'arcTangent',
            [
              [25, 0],
              [36, 16],
            ],
            line,
          ),
        ),
      ],
      dir,
    },
    {
      key: 'sk-circleTangent',
      before: [feature('s1', tri)],
      added: [
        feature(
          's2',
          drawn(
            'circleTangent',
            [
              [20, 0.2],
              [20, 15],
              [0.2, 15],
            ],
            tri,
          ),
        ),
      ],
      dir,
    },
  ];
}
