// The tool-tip pictures: which tools show a before-and-after pair and which the result alone. Every
// environment names the pictures of its own tools with its registered object.
import { byLayer } from '../environments/registry';
import type { TipKind } from '../model/kinds';

export type { TipKind };

/** Tool-tip key → "ab" (before and after pictures) or "b" (the result only), of every registered environment. */
export function tipImages(): Record<string, TipKind> {
  return Object.assign({}, ...byLayer().map((env) => env.tips?.pictures ?? {})) as Record<string, TipKind>;
}

/** The pictures a tool-tip key shows, or none. */
export function tipKindOf(key: string | undefined): TipKind | undefined {
  if (!key) return undefined;
  for (const env of byLayer()) {
    const kind = env.tips?.pictures?.[key];
    if (kind) return kind;
  }
  return undefined;
}

/** Static file of one picture: "tips/<key>-a.jpg" before, "tips/<key>-b.jpg" after. */
export function tipPicture(key: string, which: 'a' | 'b'): string {
  return `tips/${key}-${which}.jpg`;
}

/** Every picture file the tool tips may show, in table order. */
export function tipPicturePaths(images: Readonly<Record<string, TipKind>> = tipImages()): string[] {
  return Object.entries(images).flatMap(([k, kind]) =>
    kind === 'ab' ? [tipPicture(k, 'a'), tipPicture(k, 'b')] : [tipPicture(k, 'b')],
  );
}

/** The size every tool-tip picture is written in: two fit side by side in a card, 4 : 3 like their frames. */
export const TIP_SIZE = { width: 360, height: 270 } as const;
