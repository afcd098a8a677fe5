// The key of a cage edge: its two vertex indices, smaller first, as "a,b". The cage, the preview and the view
// all index edges by it.

export const ek = (a: number, b: number): string => (a < b ? `${a},${b}` : `${b},${a}`);

/** The two vertex indices of an edge key. */
export function ekVerts(key: string): [number, number] {
  const [a, b] = key.split(',').map(Number);
  return [a, b];
}

/**
 * The place of each index 0..n-1 in the order of their decimal texts ("1" < "10" < "2"), so that edges
 * ordered by (textRank[a], textRank[b]) come in the text order of their keys without making a key.
 */
export function textRank(n: number): Int32Array {
  const rank = new Int32Array(n);
  let next = 0;
  const visit = (p: number): void => {
    rank[p] = next++;
    for (let q = p * 10; q < p * 10 + 10 && q < n; q++) visit(q);
  };
  if (n > 0) rank[0] = next++;
  for (let p = 1; p < 10 && p < n; p++) visit(p);
  return rank;
}
