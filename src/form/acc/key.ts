// The key of a cage edge: its two vertex indices, smaller first, as "a,b". The cage, the preview and the view
// all index edges by it.

export const ek = (a: number, b: number): string => (a < b ? `${a},${b}` : `${b},${a}`);

/** The two vertex indices of an edge key. */
export function ekVerts(key: string): [number, number] {
  const [a, b] = key.split(',').map(Number);
  return [a, b];
}
