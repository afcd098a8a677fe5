// Fat-line materials hear of every resize for as long as they are in use, however many others came and went.
import { describe, expect, it } from 'vitest';
import { LineMaterials } from './fatLines';

describe('fat-line materials', () => {
  it('a material kept in use gets the new view size after thousands of others were made and disposed', () => {
    const mats = new LineMaterials();
    mats.resize(640, 480);
    const kept = mats.make(0xffffff, 2);
    expect(kept.resolution.toArray()).toEqual([640, 480]);
    for (let i = 0; i < 5000; i++) mats.make(0x808080, 1, { dashed: i % 2 === 0 }).dispose();
    expect(mats.count).toBe(1);
    mats.resize(1280, 800);
    expect(kept.resolution.toArray()).toEqual([1280, 800]);
    const next = mats.make(0xff0000, 1);
    expect(next.resolution.toArray()).toEqual([1280, 800]);
    expect(mats.count).toBe(2);
  });
});
