// What the form view shows of a cage: the smooth preview at its resolution, the box display, and the box
// display in place of a preview that cannot be made.
import { describe, expect, it } from 'vitest';
import { PRIM_DEFAULTS, primitive, type Cage } from '../cage';
import { boxTess, formTess, primitiveTess } from './mesh';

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
