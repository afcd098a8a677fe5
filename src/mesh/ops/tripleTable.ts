// An open-addressing hash table keyed by three numbers, for welding by quantised position and for
// finding repeated triangles in linear time without a string or object per key.
export class TripleTable {
  private readonly keys: Float64Array;
  private readonly values: Int32Array;
  private readonly mask: number;

  /** `capacity` is the most keys the table will hold. */
  constructor(capacity: number) {
    let size = 16;
    while (size < capacity * 2) size *= 2;
    this.mask = size - 1;
    this.keys = new Float64Array(size * 3);
    this.values = new Int32Array(size).fill(-1);
  }

  /** The value stored under (a, b, c); when there is none, `value` is stored and -1 returned. */
  getOrSet(a: number, b: number, c: number, value: number): number {
    let h = Math.imul(a | 0, 0x9e3779b1) ^ Math.imul(b | 0, 0x85ebca77) ^ Math.imul(c | 0, 0xc2b2ae3d);
    h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d);
    for (let slot = (h ^ (h >>> 13)) & this.mask; ; slot = (slot + 1) & this.mask) {
      const found = this.values[slot];
      if (found < 0) {
        this.values[slot] = value;
        this.keys[slot * 3] = a;
        this.keys[slot * 3 + 1] = b;
        this.keys[slot * 3 + 2] = c;
        return -1;
      }
      if (this.keys[slot * 3] === a && this.keys[slot * 3 + 1] === b && this.keys[slot * 3 + 2] === c) return found;
    }
  }
}
