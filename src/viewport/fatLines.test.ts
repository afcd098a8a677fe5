// Fat-line materials: one per look, kept through drawers' disposals, hearing of every resize; lines moved in
// place hold what lines made anew at the same positions would.
import { describe, expect, it } from 'vitest';
import { Vector4, type BufferAttribute, type InterleavedBufferAttribute, type WebGLRenderer } from 'three';
import { LineMaterials, batchedLines, fatLines, moveFatLines } from './fatLines';

describe('fat-line materials', () => {
  it('a material kept in use gets the new view size after thousands of others were made and disposed', () => {
    const mats = new LineMaterials();
    mats.resize(640, 480);
    const kept = mats.make(0xffffff, 2);
    expect(kept.resolution.toArray()).toEqual([640, 480]);
    for (let i = 0; i < 5000; i++) mats.make(0x808080, 1, { dashed: i % 2 === 0 }).dispose();
    // two looks among the 5,000: each made once
    expect(mats.count).toBe(3);
    mats.resize(1280, 800);
    expect(kept.resolution.toArray()).toEqual([1280, 800]);
    const next = mats.make(0xff0000, 1);
    expect(next.resolution.toArray()).toEqual([1280, 800]);
    expect(mats.count).toBe(4);
  });

  it('gives a look asked for again the same material, which a drawer disposing it does not free', () => {
    const mats = new LineMaterials();
    const a = mats.make(0x123456, 2, { opacity: 0.5, depthTest: false });
    let freed = 0;
    a.addEventListener('dispose', () => freed++);
    a.dispose();
    expect(mats.make(0x123456, 2, { opacity: 0.5, depthTest: false })).toBe(a);
    expect(freed).toBe(0);
    // another look is another material
    expect(mats.make(0x123456, 2, { opacity: 0.5 })).not.toBe(a);
    expect(mats.make(0x123456, 2, { dashed: true, opacity: 0.5, depthTest: false })).not.toBe(a);
    mats.dispose();
    expect([freed, mats.count]).toEqual([1, 0]);
  });
});

describe('fat lines moved in place', () => {
  const mats = new LineMaterials();
  const buffers = (l: ReturnType<typeof fatLines>) =>
    ['instanceStart', 'instanceDistanceStart']
      .map((k) => l.geometry.attributes[k] as InterleavedBufferAttribute | undefined)
      .map((a) => (a ? [...(a.data.array as Float32Array)] : null));
  const from = [0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 0];
  // positions with values a float rounds, so that a copy through another precision would show
  const to = [0.1, -3.3, 0.7, 1e-7, 2.5, 0.7, 2.5, 0.7, 0.7, 1 / 3, 5, 0.7];
  const pairs = to.filter((_, i) => i % 3 !== 2);

  it.each([
    ['x, y, z positions', false, to, undefined],
    ['x, y pairs at one height', false, pairs, 0.7],
    ['x, y pairs at one height, dashed', true, pairs, 0.7],
  ] as const)('%s: the buffers and bounds of lines made there anew', (_, dashed, positions, z) => {
    const moved = fatLines(from, mats.make(0xffffff, 2, { dashed }));
    moveFatLines(moved, positions, z);
    const fresh = fatLines(to, mats.make(0xffffff, 2, { dashed }));
    expect(buffers(moved)).toEqual(buffers(fresh));
    expect(moved.geometry.boundingSphere!.equals(fresh.geometry.boundingSphere!)).toBe(true);
  });

  it('refuses another count of segments', () => {
    const line = fatLines(from, mats.make(0xffffff, 2));
    expect(() => moveFatLines(line, pairs.slice(0, 4), 0)).toThrow('the segment count changed');
  });
});

describe('fat lines batched into one draw', () => {
  const mats = new LineMaterials();
  const segs = [0, 0, 0, 10, 0, 0, -1, 2.5, 3, 4, -5, 6, 0.1, 0.2, 0.3, 0.1, 0.2, 9];

  it('gives each segment the corners an instanced line has, carrying its own ends, on one geometry per set', () => {
    const looks = [mats.make(0xffffff, 1.6), mats.make(0xffffff, 1, { opacity: 0.22, depthTest: false })];
    const [plain, faint] = batchedLines(segs, ...looks);
    expect(faint.geometry).toBe(plain.geometry);
    expect([plain.material, faint.material]).toEqual(looks);
    const inst = fatLines(segs, looks[0]).geometry;
    const g = plain.geometry;
    const corners = inst.attributes.position.count;
    const start = inst.attributes.instanceStart as InterleavedBufferAttribute;
    const end = inst.attributes.instanceEnd as InterleavedBufferAttribute;
    expect(g.attributes.position.count).toBe(corners * 3);
    for (let s = 0; s < 3; s++)
      for (let c = 0; c < corners; c++) {
        const v = s * corners + c;
        const xy = (a: BufferAttribute | InterleavedBufferAttribute, i: number) => [a.getX(i), a.getY(i)];
        expect(xy(g.attributes.position, v)).toEqual(xy(inst.attributes.position, c));
        expect(xy(g.attributes.uv, v)).toEqual(xy(inst.attributes.uv, c));
        expect([0, 1, 2].map((k) => g.attributes.instanceStart.getComponent(v, k))).toEqual(
          [0, 1, 2].map((k) => start.getComponent(s, k)),
        );
        expect([0, 1, 2].map((k) => g.attributes.instanceEnd.getComponent(v, k))).toEqual(
          [0, 1, 2].map((k) => end.getComponent(s, k)),
        );
      }
    const index = [...g.index!.array];
    expect(index).toEqual([0, 1, 2].flatMap((s) => [...inst.index!.array].map((i) => i + s * corners)));
    // in view exactly when the instanced line is
    expect(g.boundingSphere!.equals(inst.boundingSphere!)).toBe(true);
  });

  it('measures its width in the pixels of the viewport it is drawn into, as a fat line does', () => {
    const mat = mats.make(0x00ff00, 2);
    const [line] = batchedLines(segs, mat);
    const renderer = { getViewport: (v: Vector4) => v.set(0, 0, 321, 123) } as unknown as WebGLRenderer;
    line.onBeforeRender(renderer, null!, null!, line.geometry, mat, null!);
    expect(mat.resolution.toArray()).toEqual([321, 123]);
  });

  it('refuses dashed lines, whose dashes need running lengths', () => {
    expect(() => batchedLines(segs, mats.make(0xffffff, 2, { dashed: true }))).toThrow('use fatLines');
  });
});
