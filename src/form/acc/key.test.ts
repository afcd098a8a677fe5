// Edge keys and the numeric order that stands in for their text order.
import { describe, expect, it } from 'vitest';
import { ek, textRank } from './key';
import { textOrder } from './subdivide';
import { grid, refinedCube } from './testCages';
import { Topo } from './topo';

describe('textRank', () => {
  it.each([1, 9, 10, 11, 100, 101, 1234])('orders 0..%i as their decimal texts', (n) => {
    const rank = textRank(n);
    const byRank = Array.from({ length: n }, (_, i) => i).sort((a, b) => rank[a] - rank[b]);
    const byText = Array.from({ length: n }, (_, i) => i).sort((a, b) => (`${a}` < `${b}` ? -1 : 1));
    expect(byRank).toEqual(byText);
  });
});

describe('textOrder', () => {
  it.each([
    ['a 98-quad refined box', refinedCube(2)],
    ['a 12 × 11 open grid', grid(12, 11)],
  ])('numbers the edges of %s in the text order of their keys', (_, cage) => {
    const topo = new Topo(cage.verts.length, cage.faces, new Set());
    const keys = Array.from(textOrder(topo, cage.verts.length), (e) => ek(...topo.edges[e]));
    expect(keys).toEqual([...topo.edgeFaces.keys()].sort());
    expect(new Set(keys).size).toBe(topo.edges.length);
  });
});
