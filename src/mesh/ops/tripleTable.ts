// An open-addressing hash table keyed by three numbers, for welding by quantised position and for
// finding repeated triangles in linear time without a string or object per key. The slots hold entry
// numbers only and the table grows with the entries, so a soup whose vertices mostly repeat probes a
// table sized by its distinct positions, which stays in cache far better than one sized by its input.
// each number is mixed in before the next, so keys that are permutations or mirror images of each
// other (common on symmetric parts) do not collide
const hash3 = (a: number, b: number, c: number): number => {
  let h = Math.imul((a | 0) ^ 0x27d4eb2f, 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 15) ^ (b | 0), 0xc2b2ae35);
  h = Math.imul(h ^ (h >>> 13) ^ (c | 0), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 16), 0xc2b2ae35);
  return h ^ (h >>> 16);
};

export class TripleTable {
  private slots: Int32Array;
  private mask: number;
  private keys: Float64Array;
  private values: Int32Array;
  private count = 0;

  /** `expected` is a guess at the number of keys; the table grows past it as needed. */
  constructor(expected = 256) {
    const entries = Math.max(256, Math.ceil(expected));
    let size = 1024;
    while (size < entries * 2) size *= 2;
    this.slots = new Int32Array(size).fill(-1);
    this.mask = size - 1;
    this.keys = new Float64Array(3 * entries);
    this.values = new Int32Array(entries);
  }

  /** The value stored under (a, b, c); when there is none, `value` is stored and -1 returned. */
  getOrSet(a: number, b: number, c: number, value: number): number {
    const keys = this.keys;
    let slot = hash3(a, b, c) & this.mask;
    for (let e = this.slots[slot]; e >= 0; e = this.slots[slot]) {
      if (keys[e * 3] === a && keys[e * 3 + 1] === b && keys[e * 3 + 2] === c) return this.values[e];
      slot = (slot + 1) & this.mask;
    }
    const e = this.count++;
    if (e === this.values.length) this.growEntries();
    this.keys[e * 3] = a;
    this.keys[e * 3 + 1] = b;
    this.keys[e * 3 + 2] = c;
    this.values[e] = value;
    this.slots[slot] = e;
    if (this.count * 2 > this.slots.length) this.rehash();
    return -1;
  }

  private growEntries(): void {
    const keys = new Float64Array(this.keys.length * 2);
    keys.set(this.keys);
    const values = new Int32Array(this.values.length * 2);
    values.set(this.values);
    this.keys = keys;
    this.values = values;
  }

  private rehash(): void {
    const size = this.slots.length * 2;
    this.slots = new Int32Array(size).fill(-1);
    this.mask = size - 1;
    const keys = this.keys;
    for (let e = 0; e < this.count; e++) {
      let slot = hash3(keys[e * 3], keys[e * 3 + 1], keys[e * 3 + 2]) & this.mask;
      while (this.slots[slot] >= 0) slot = (slot + 1) & this.mask;
      this.slots[slot] = e;
    }
  }
}
