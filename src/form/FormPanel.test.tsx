// @vitest-environment jsdom
// The form panel: the primitive panel's fields, their limits and Enter, symmetry while the form is empty, Cancel
// of a new form, the face panel, and the Edit Form panel's summary and typed moves.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { mount, unmount } from '../components/domFixture';
import { FormPanel } from './FormPanel';
import { formActions as A, initialForm, useForm } from './store';
import { faceCount, planeName, selectionText } from './panelParts';
import { noSel, selVerts } from './cage';
import { ORIGIN_PLANES } from '../model/types';

const F = () => useForm.getState();
const field = (label: string) => document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`);
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text) ?? null;
const click = (b: HTMLButtonElement | null) => act(() => b!.click());

function typeInto(input: HTMLInputElement, text: string): void {
  act(() => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const pressEnter = (input: HTMLInputElement) =>
  act(() => {
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });

const primParams = () => {
  const t = F().tool;
  if (t?.kind !== 'prim') throw new Error('no primitive is being placed');
  return t.params;
};

beforeEach(() => {
  resetStore();
  useForm.setState(initialForm());
  act(() => A.start());
  mount(<FormPanel />);
});
afterEach(unmount);

describe('primitive panel', () => {
  it.each([
    ['100', 64],
    ['2.6', 3],
    ['1', 1],
    ['7', 7],
  ])('a face count typed as %s is stored as %i', (text, stored) => {
    typeInto(field('Width faces')!, text);
    expect(primParams().faces[1]).toBe(stored);
  });

  it.each([
    ['Box', 'Length faces', 0, '64', 64],
    ['Box', 'Height faces', 2, '100', 64],
    ['Quadball', 'Faces per side', 0, '64', 64],
    ['Quadball', 'Faces per side', 0, '250', 64],
    ['Sphere', 'Faces around', 0, '100', 64],
  ] as const)(
    'a %s takes up to 64 faces a side: %s (entry %i) typed as %s is stored as %i',
    (kind, label, i, text, stored) => {
      click(document.querySelector<HTMLButtonElement>(`button[aria-label="${kind}"]`));
      typeInto(field(label)!, text);
      expect(primParams().faces[i]).toBe(stored);
    },
  );

  it.each(['0', '-3', 'abc'])('a face count of %s is refused by the field and nothing changes', (text) => {
    const before = primParams().faces;
    typeInto(field('Length faces')!, text);
    expect(field('Length faces')!.getAttribute('aria-invalid')).toBe('true');
    expect(primParams().faces).toEqual(before);
  });

  it('shows each kind its own size and face fields', () => {
    click(document.querySelector<HTMLButtonElement>('button[aria-label="Cylinder"]'));
    expect(primParams().kind).toBe('cylinder');
    for (const label of ['Diameter', 'Height', 'Faces around', 'Height faces']) expect(field(label)).not.toBeNull();
    expect(field('Length')).toBeNull();
    expect(document.querySelector('[role="switch"][aria-label="Closed ends"]')).not.toBeNull();
    expect(field('Circular copies')).not.toBeNull();
  });

  it('shows the symmetry buttons only while the form has no face', () => {
    expect(button('Mirror X')?.title).toBe("Mirror across the form's YZ plane");
    click(button('Mirror Z'));
    expect(F().tool?.kind === 'prim' && F().tool).toMatchObject({ sym: { mirror: [false, false, true] } });
    act(() => {
      A.okTool();
      A.startPrim('sphere');
    });
    expect(button('Mirror X')).toBeNull();
    expect(field('Circular copies')).toBeNull();
  });

  it.each([
    ['box', 'Length', '40'],
    ['box', 'Centre Y', '7'],
    ['box', 'Height faces', '3'],
    ['cylinder', 'Circular copies', '4'],
  ])(
    "Enter in the %s primitive field %s accepts the primitive as typed, not the part's idle OK",
    (kind, label, text) => {
      const okCommand = vi.fn();
      useStore.setState({ okCommand });
      act(() => A.startPrim(kind as 'box' | 'cylinder'));
      typeInto(field(label)!, text);
      const placed = A.toolCage()!;
      pressEnter(field(label)!);
      expect(F().tool).toBeNull();
      expect(F().cage.faces).toEqual(placed.faces);
      expect(F().cage.verts).toEqual(placed.verts);
      expect(okCommand).not.toHaveBeenCalled();
    },
  );

  it('Cancel on a brand-new form ends the whole session without creating anything', () => {
    click(button('Cancel Esc'));
    expect(F().active).toBe(false);
    expect(useStore.getState().env).toBe('model');
    expect(useStore.getState().features).toEqual([]);
  });

  it('Cancel with faces in the form only closes the placement', () => {
    act(() => {
      A.okTool();
      A.startPrim('torus');
    });
    click(button('Cancel Esc'));
    expect(F().active).toBe(true);
    expect(F().tool).toBeNull();
    expect(F().cage.faces).toHaveLength(24);
  });

  it('offers Face placement only when the primitive sits on no origin plane', () => {
    expect(button('Face')).toBeNull();
    act(() => A.setTool({ plane: { origin: [0, 0, 0], xDir: [0, 1, 0], normal: [1, 1, 0] } }));
    expect(button('Face')).not.toBeNull();
    click(button('XY'));
    expect(planeName(F().tool!.plane)).toBe('XY');
  });
});

describe('face panel', () => {
  it('counts the corners and shows XY when the plane is none of the origin planes', () => {
    act(() => A.startFace());
    expect(document.querySelector('.dialog-state')?.textContent).toBe('0 / 4 corners');
    act(() => A.facePoint([1, 0, 1]));
    expect(document.querySelector('.dialog-state')?.textContent).toBe('1 / 4 corners');
    act(() => A.setFaceTool({ plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0.6, 0.8] } }));
    expect(button('XY')?.className).toBe('on');
    click(button('Done Esc'));
    expect(F().tool).toBeNull();
  });
});

describe('Edit Form panel', () => {
  beforeEach(() => act(() => A.okTool()));

  it('sums up the form and says it closes into a solid', () => {
    expect(document.querySelector('.hint')?.textContent).toMatch(/^24 faces · closed → solid body\. Click vertices/);
    expect(document.body.textContent).toContain('Nothing selected. Pick a shape on the Form tab to add another body.');
  });

  it('names a selection of two edges and one face as 2 edges · 1 face', () => {
    act(() => A.select({ verts: [], edges: ['0,1', '1,2'], faces: [3] }));
    expect(document.body.textContent).toContain('Selection: 2 edges · 1 face');
  });

  it('a typed centre moves every selected vertex by the same amount, as one undo step', () => {
    act(() => A.select({ ...noSel(), faces: [0] }));
    const verts = selVerts(F().cage, F().sel);
    const before = verts.map((v) => F().cage.verts[v]);
    const x0 = before.reduce((s, p) => s + p[0], 0) / before.length;
    typeInto(field('X')!, String(x0 + 5));
    verts.forEach((v, i) => expect(F().cage.verts[v][0]).toBeCloseTo(before[i][0] + 5, 9));
    expect(F().past).toHaveLength(2);
    act(() => A.undo());
    verts.forEach((v, i) => expect(F().cage.verts[v]).toEqual(before[i]));
  });

  it.each([
    ['Rotate', 'Angle', '90', (p: number[], c: number[]) => [c[0] - (p[1] - c[1]), c[1] + (p[0] - c[0]), p[2]]],
    ['Scale', 'Scale', '2', (p: number[], c: number[]) => p.map((x, i) => c[i] + 2 * (x - c[i]))],
  ])('%s turns or scales the selection about its centre, as one undo step', (action, label, value, expected) => {
    act(() => A.select({ ...noSel(), faces: [0, 1] }));
    const verts = selVerts(F().cage, F().sel);
    const before = verts.map((v) => F().cage.verts[v]);
    const c = [0, 1, 2].map((i) => before.reduce((s, p) => s + p[i], 0) / before.length);
    if (action === 'Rotate') click(button('Z'));
    typeInto(field(label)!, value);
    click([...document.querySelectorAll<HTMLButtonElement>('button.action')].find((b) => b.textContent === action)!);
    verts.forEach((v, i) => expected(before[i], c).forEach((x, k) => expect(F().cage.verts[v][k]).toBeCloseTo(x, 9)));
    expect(F().past).toHaveLength(2);
  });

  it('keeps the symmetry buttons once the form has faces, each change an undo step', () => {
    click(button('Mirror Y'));
    expect(F().sym.mirror).toEqual([false, true, false]);
    expect(F().past).toHaveLength(2);
  });

  it("Enter in a field of Edit Form is still the part's OK and adds nothing to the form", () => {
    const okCommand = vi.fn();
    useStore.setState({ okCommand });
    const faces = F().cage.faces;
    pressEnter(field('Circular copies')!);
    expect(okCommand).toHaveBeenCalledTimes(1);
    expect(F().cage.faces).toBe(faces);
  });

  it('Cancel discards the session', () => {
    const cancel = button('Cancel');
    expect(cancel?.title).toBe('Discard the changes of this form session');
    click(cancel);
    expect(F().active).toBe(false);
    expect(useStore.getState().features).toEqual([]);
  });
});

describe('panel texts', () => {
  it.each([
    [{ verts: [], edges: ['0,1', '1,2'], faces: [3] }, '2 edges · 1 face'],
    [{ verts: [4], edges: ['0,1'], faces: [] }, '1 vert. · 1 edge'],
    [{ verts: [1, 2, 3], edges: [], faces: [0, 1] }, '3 vert. · 2 faces'],
    [noSel(), ''],
  ])('%j reads %s', (sel, text) => expect(selectionText(sel)).toBe(text));

  it.each([
    [0.4, 1],
    [64.4, 64],
    [1e6, 64],
    [5.5, 6],
  ])('face count %d is held at %i', (v, stored) => expect(faceCount(v)).toBe(stored));

  it('names planes along the origin planes wherever their origin is', () => {
    expect(planeName({ ...ORIGIN_PLANES.YZ, origin: [4, 5, 6] })).toBe('YZ');
    expect(planeName({ ...ORIGIN_PLANES.XY, xDir: [0, 1, 0] })).toBeNull();
  });
});
