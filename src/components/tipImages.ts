// The tool-tip pictures: which tools show a before-and-after pair and which the result alone. A feature kind
// names its pictures in its row; the sketch tools and the shell's own buttons are listed here.
import { FEATURE_KINDS, type TipKind } from '../model/kinds';

export type { TipKind };

const RESULT_ONLY = [
  'sk-arc',
  'sk-arcCenter',
  'sk-centerPoint',
  'sk-centerline',
  'sk-circle',
  'sk-ellipse',
  'sk-line',
  'sk-point',
  'sk-rect',
  'sk-rect3',
  'sk-rectCenter',
  'sk-slot',
  'sk-spline',
  'sk-text',
];

const BEFORE_AND_AFTER = [
  'project',
  'sk-arcTangent',
  'sk-circleTangent',
  'sk-coincident',
  'sk-collinear',
  'sk-concentric',
  'sk-copy',
  'sk-dimension',
  'sk-driven',
  'sk-equal',
  'sk-extend',
  'sk-fix',
  'sk-horizontal',
  'sk-measure',
  'sk-midpoint',
  'sk-move',
  'sk-offset',
  'sk-parallel',
  'sk-perpendicular',
  'sk-rotate',
  'sk-scale',
  'sk-skMirror',
  'sk-skPatternCirc',
  'sk-skPatternRect',
  'sk-sketchChamfer',
  'sk-sketchFillet',
  'sk-smooth',
  'sk-split',
  'sk-stretch',
  'sk-symmetric',
  'sk-tangent',
  'sk-trim',
  'sk-vertical',
];

/** Tool-tip key → "ab" (before and after pictures) or "b" (the result only). */
export const TIP_IMAGES: Readonly<Record<string, TipKind>> = Object.fromEntries([
  ...RESULT_ONLY.map((k) => [k, 'b'] as const),
  ...BEFORE_AND_AFTER.map((k) => [k, 'ab'] as const),
  ...Object.entries(FEATURE_KINDS).flatMap(([kind, row]) => (row.tipPicture ? [[kind, row.tipPicture] as const] : [])),
]);

/** Static file of one picture: "tips/<key>-a.jpg" before, "tips/<key>-b.jpg" after. */
export function tipPicture(key: string, which: 'a' | 'b'): string {
  return `tips/${key}-${which}.jpg`;
}

/** Every picture file the tool tips may show, in table order. */
export function tipPictureFiles(): string[] {
  return Object.entries(TIP_IMAGES).flatMap(([k, kind]) =>
    kind === 'ab' ? [tipPicture(k, 'a'), tipPicture(k, 'b')] : [tipPicture(k, 'b')],
  );
}

/** The size every tool-tip picture is written in: two fit side by side in a card, 4 : 3 like their frames. */
export const TIP_SIZE = { width: 360, height: 270 } as const;
