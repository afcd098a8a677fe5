// An environment's own tool-tip table: rows of texts and picture kinds under tool-tip keys, and the two
// lookups the tool tips and the tool-tip pictures read from it.
import type { ToolInfo, TipKind } from './kinds';

export interface TipRow {
  /** The tool-tip key. */
  key: string;
  tip: ToolInfo;
  picture?: TipKind;
}

/** A row's texts (the how only where there is one) and its picture kind (only where it has pictures). */
export const tipRow = (what: string, how?: string, picture?: TipKind): Omit<TipRow, 'key'> => ({
  tip: how ? { what, how } : { what },
  ...(picture ? { picture } : {}),
});

/** The rows under their command ids, each keyed by `keyOf(id)`, with their texts and pictures by key. */
export function tipTable<Id extends string>(
  rows: Readonly<Record<Id, Omit<TipRow, 'key'>>>,
  keyOf: (id: Id) => string,
): {
  rows: Readonly<Record<Id, TipRow>>;
  info: Readonly<Record<string, ToolInfo>>;
  images: Readonly<Record<string, TipKind>>;
} {
  const keyed = Object.fromEntries(
    (Object.entries(rows) as [Id, Omit<TipRow, 'key'>][]).map(([id, r]) => [id, { key: keyOf(id), ...r }]),
  ) as Record<Id, TipRow>;
  const all: TipRow[] = Object.values(keyed);
  return {
    rows: keyed,
    info: Object.fromEntries(all.map((r) => [r.key, r.tip])),
    images: Object.fromEntries(all.flatMap((r) => (r.picture ? [[r.key, r.picture]] : []))),
  };
}
