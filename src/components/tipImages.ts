// The tool-tip pictures: which tools show a before-and-after pair and which the result alone. A feature kind
// names its pictures in its row, and so do a sketch, form, mesh and render tool.
import { FEATURE_KINDS, type TipKind } from '../model/kinds';
import { SKETCH_TIP_IMAGES } from '../viewport/sketch/tools';
import { FORM_TIP_IMAGES } from '../form/tools';
import { MESH_TIP_IMAGES } from '../mesh/tips';
import { RENDER_TIP_IMAGES } from '../render/tips';

export type { TipKind };

/** Tool-tip key → "ab" (before and after pictures) or "b" (the result only). */
export const TIP_IMAGES: Readonly<Record<string, TipKind>> = {
  ...Object.fromEntries(
    Object.entries(FEATURE_KINDS).flatMap(([kind, row]) => (row.tipPicture ? [[kind, row.tipPicture] as const] : [])),
  ),
  ...SKETCH_TIP_IMAGES,
  ...FORM_TIP_IMAGES,
  ...MESH_TIP_IMAGES,
  ...RENDER_TIP_IMAGES,
};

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
