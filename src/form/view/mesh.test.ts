// What the form view shows of a cage: the smooth preview at its resolution, the box display, and the box
// display in place of a preview that cannot be made.
import { describe, expect, it } from 'vitest';
import { PRIM_DEFAULTS, primitive, type Cage } from '../cage';
import { boxTess, formTess, PreviewMemo, primitiveTess } from './mesh';

const box = primitive({ ...PRIM_DEFAULTS.box });

describe('formTess', () => {
  it('shows the default box smooth: 384 patches of 4 × 4 cells, every triangle on one of its 24 faces', () => {
    const { tess, res } = formTess(box, 'smooth');
    expect(res).toBe(4);
    expect(tess.tri2face.length).toBe(384 * 4 * 4 * 2);
    expect(new Set(tess.tri2face).size).toBe(24);
  });

  it('shows the cage polygons in box display, a fan per face', () => {
    const { tess, res } = formTess(box, 'box');
    expect(res).toBeNull();
    expect(tess.tri2face.length).toBe(24 * 2);
    expect(tess).toEqual(boxTess(box));
  });

  it('a cage that makes the preview throw shows in box display instead of failing', () => {
    const broken: Cage = { ...box, faces: [...box.faces, [0, 1, 999]] };
    const { tess, res } = formTess(broken, 'smooth');
    expect(res).toBeNull();
    // the face naming a missing vertex has no polygon; the others show
    expect(new Set(tess.tri2face).size).toBe(24);
    expect([...tess.positions].every(Number.isFinite)).toBe(true);
  });

  it.each([
    ['the default box, subdivided', 384, 3, box],
    ['a plane of 4 × 4 faces, not subdivided', 16, 6, primitive({ ...PRIM_DEFAULTS.plane })],
    // at 16 a side, 24,576 patches: finer than the form's own 2 would make millions of triangles at 64
    ['a box of 16 faces a side', 24576, 2, primitive({ ...PRIM_DEFAULTS.box, faces: [16, 16, 16] })],
  ])(
    'draws a primitive being placed coarser than the form, as coarse above 3000 patches: %s, %i patches of %i cells',
    (_, patches, res, cage) => {
      expect(primitiveTess(cage).tri2face.length).toBe(patches * res * res * 2);
    },
  );
});

describe('PreviewMemo', () => {
  // above 3000 patches the primitive being placed and the form show the same preview
  const big = primitive({ ...PRIM_DEFAULTS.box, faces: [8, 8, 8] });

  it('hands the form the preview of the primitive it accepted: the same mesh, not made again', () => {
    const memo = new PreviewMemo();
    const placed = primitiveTess(big, memo);
    const { tess, res } = formTess(structuredClone(big), 'smooth', memo);
    expect([res, tess.tri2face.length]).toEqual([2, 6144 * 2 * 2 * 2]);
    expect(tess).toBe(placed);
    expect(tess).toEqual(formTess(big, 'smooth').tess);
  });

  it.each([
    ['a point moved', (c: Cage) => c.verts[5].splice(1, 1, c.verts[5][1] + 0.5)],
    ['a face turned', (c: Cage) => c.faces[3].reverse()],
    ['creases round a face', (c: Cage) => c.faces[0].forEach((v, i, f) => c.creases.push([v, f[(i + 1) % f.length]]))],
  ])('gives a cage with %s its own preview, also when the remembered cage was changed in place', (_, edit) => {
    const memo = new PreviewMemo();
    const cage = structuredClone(box);
    const first = formTess(cage, 'smooth', memo).tess;
    edit(cage);
    const next = formTess(cage, 'smooth', memo).tess;
    expect(next).not.toBe(first);
    expect(next).toEqual(formTess(cage, 'smooth').tess);
    expect(next.positions).not.toEqual(first.positions);
  });

  it('makes the preview of another resolution from the same patches', () => {
    const memo = new PreviewMemo();
    const coarse = primitiveTess(box, memo);
    const fine = formTess(box, 'smooth', memo).tess;
    expect([coarse.tri2face.length, fine.tri2face.length]).toEqual([384 * 3 * 3 * 2, 384 * 4 * 4 * 2]);
    expect(fine).toEqual(formTess(box, 'smooth').tess);
  });
});
