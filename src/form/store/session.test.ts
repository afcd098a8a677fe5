// The form session against the part store: Create Form, editing a form feature, Finish Form as one undoable
// part change, Cancel, the timeline roll-back, leaving the environment, and drawn faces.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { resetStore, sketchFeature, extrude } from '../../model/store/storeFixture';
import type { Feature, FormFeature, V3 } from '../../model/types';
import { cross, faceNormal, sub, dot, type Cage } from '../cage';
import { consistentlyWound, signedVolume } from '../cage/testCages';
import { formActions as A, followPart, initialForm, useForm } from './index';

const S = () => useStore.getState();
const F = () => useForm.getState();

const quadForm = (id: string, extra: Partial<FormFeature> = {}): FormFeature => ({
  id,
  name: id,
  type: 'form',
  verts: [
    [0, 0, 0],
    [10, 0, 0],
    [10, 10, 0],
    [0, 10, 0],
  ],
  faces: [[0, 1, 2, 3]],
  ...extra,
});

/** A part of a sketch, an extrusion, a form and one more extrusion, committed once. */
function partWithForm(form: FormFeature = quadForm('g1')): Feature[] {
  const features: Feature[] = [sketchFeature('s1'), extrude('e1', 's1'), form, extrude('e2', 's1')];
  useStore.setState({ features, past: [], future: [] });
  return features;
}

beforeEach(() => {
  resetStore();
  useForm.setState(initialForm());
});

describe('Create Form and Finish Form', () => {
  it('commits the default box, named Form1, as one undoable part change and leaves the environment', () => {
    A.start();
    expect(F().active).toBe(true);
    expect(S().env).toBe('form');
    expect(F().tool?.kind).toBe('prim');
    A.finish();
    expect(F().active).toBe(false);
    expect(S().env).toBe('model');
    expect(S().features).toHaveLength(1);
    const f = S().features[0] as FormFeature;
    expect(f).toMatchObject({ type: 'form', name: 'Form1' });
    expect(f.faces).toHaveLength(24);
    expect(f.verts).toHaveLength(26);
    // the box lies on the ground plane (XZ) at the origin, its 40 mm sides wound outward
    expect(signedVolume({ verts: f.verts, faces: f.faces, creases: [] })).toBeCloseTo(64000, 6);
    expect(f.frame).toEqual({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] });
    expect(f.symmetry).toBeUndefined();
    expect(S().past).toEqual([[]]);
    S().undo();
    expect(S().features).toEqual([]);
  });

  it('names the new form past the numbers already taken', () => {
    useStore.setState({ features: [quadForm('a', { name: 'Form2' })] });
    A.start();
    // one form in the part: Form2 would come next, but that name is taken
    expect(F().name).toBe('Form3');
  });

  it('inserts a new form at the timeline marker and moves the marker on by one', () => {
    const features = [sketchFeature('s1'), extrude('e1', 's1'), extrude('e2', 's1')];
    useStore.setState({ features, marker: 2 });
    A.start();
    A.finish();
    expect(S().features.map((f) => f.type)).toEqual(['sketch', 'extrude', 'form', 'extrude']);
    expect(S().marker).toBe(3);
  });

  it('says nothing was created when a new form has no faces', () => {
    A.start();
    A.cancelTool();
    A.finish();
    expect(S().features).toEqual([]);
    expect(S().past).toEqual([]);
    expect(S().message).toEqual({ text: 'Nothing was created', level: 'info' });
  });

  it('writes rounded points, creases smaller index first, and symmetry only when it maps anything', () => {
    A.start();
    A.cancelTool();
    useForm.setState({
      cage: {
        verts: [
          [0.123456789, 0, 0],
          [10, 0, 0],
          [10, 10, 1 / 3],
          [0, 10, 0],
        ],
        faces: [[0, 1, 2, 3]],
        creases: [[2, 1]],
      },
      sym: { mirror: [false, false, false], circular: 1 },
    });
    A.finish();
    const f = S().features[0] as FormFeature;
    expect(f.verts[0][0]).toBe(0.12346);
    expect(f.verts[2][2]).toBe(0.33333);
    expect(f.creases).toEqual([[1, 2]]);
    expect(f.symmetry).toBeUndefined();
    expect(f.frame).toBeUndefined();
  });

  it('Cancel on a new form leaves the part as it was', () => {
    const features = [sketchFeature('s1')];
    useStore.setState({ features, marker: null });
    A.start();
    A.okTool();
    A.cancel();
    expect(S().features).toBe(features);
    expect(S().past).toEqual([]);
    expect(S().env).toBe('model');
    expect(F().past).toEqual([]);
  });

  it('does not start a second session while one is open', () => {
    A.start();
    A.okTool();
    const cage = F().cage;
    A.start();
    expect(F().cage).toBe(cage);
    expect(F().tool).toBeNull();
  });

  it('finishes an open sketch and clears what the part store was doing', () => {
    useStore.setState({ selection: [{ kind: 'face', body: 0, index: 1 }], measure: { pts: [] } });
    A.start();
    expect(S().selection).toEqual([]);
    expect(S().measure).toBeNull();
    expect(S().command).toBeNull();
  });
});

describe('editing a form feature', () => {
  it('rolls the timeline back to the form while it is edited', () => {
    partWithForm();
    A.edit('g1');
    expect(S().marker).toBe(2);
    expect(F()).toMatchObject({ active: true, editId: 'g1', name: 'g1', tool: null });
    expect(F().cage.faces).toEqual([[0, 1, 2, 3]]);
  });

  it('Cancel leaves the feature and the marker as they were', () => {
    const features = partWithForm();
    useStore.setState({ marker: null });
    A.edit('g1');
    A.setSym({ mirror: [true, false, false] });
    A.cancel();
    expect(S().features).toBe(features);
    expect(S().marker).toBeNull();
    expect(S().past).toEqual([]);
  });

  it('Finish replaces the feature in place, keeps it suppressed, restores the marker, one undo step', () => {
    const features = partWithForm(quadForm('g1', { suppressed: true }));
    useStore.setState({ marker: 3 });
    A.edit('g1');
    expect(S().marker).toBe(2);
    A.setSym({ mirror: [false, true, false] });
    A.finish();
    expect(S().features.map((f) => f.id)).toEqual(['s1', 'e1', 'g1', 'e2']);
    expect(S().features[2]).toMatchObject({
      id: 'g1',
      suppressed: true,
      symmetry: { mirror: [false, true, false] },
      // drawn faces have no frame: the symmetry brings the XY plane's
      frame: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    });
    expect(S().marker).toBe(3);
    expect(S().past).toEqual([features]);
  });

  it('leaves the feature unchanged when every face was deleted', () => {
    const features = partWithForm();
    A.edit('g1');
    useForm.setState({ cage: { verts: [], faces: [], creases: [] } });
    A.finish();
    expect(S().features).toBe(features);
    expect(S().marker).toBeNull();
    expect(S().message?.text).toBe('The form has no faces left - it was not changed');
  });

  it('ignores a feature that is not a form', () => {
    partWithForm();
    A.edit('e1');
    expect(F().active).toBe(false);
    expect(S().env).toBe('model');
  });

  it('finishes the open session before editing another form', () => {
    partWithForm();
    A.start();
    A.edit('g1');
    expect(S().features.filter((f) => f.type === 'form')).toHaveLength(2);
    expect(F().editId).toBe('g1');
  });
});

describe('the session follows the part store', () => {
  let off = () => undefined as void;
  beforeEach(() => {
    off = followPart();
  });
  afterEach(() => off());

  it('leaving the form environment some other way finishes the session', () => {
    A.start();
    S().setEnv('model');
    expect(F().active).toBe(false);
    expect(S().features).toHaveLength(1);
  });

  it.each([
    ['a new document', () => S().newDocument()],
    [
      'an opened document',
      () =>
        S().loadDocument(
          {
            format: 'korvel',
            version: 1,
            name: 'other',
            units: 'mm',
            material: 'steel',
            features: [sketchFeature('x')],
          },
          null,
        ),
    ],
  ])('%s drops the session without committing it', (_, replace) => {
    A.start();
    A.okTool();
    replace();
    expect(F().active).toBe(false);
    expect(S().features.some((f) => f.type === 'form')).toBe(false);
    expect(S().past).toEqual([]);
  });
});

describe('the session history', () => {
  /** A one-face plane placed once: one undo step. */
  const placeQuad = () => {
    A.startPrim('plane');
    A.setTool({ params: { kind: 'plane', size: [1, 1, 0], faces: [1, 1, 1], caps: true } });
    A.okTool();
  };

  it('undoes and redoes whole placements, and a new change clears the redo list', () => {
    A.start();
    A.cancelTool();
    placeQuad();
    placeQuad();
    expect(F().cage.faces).toHaveLength(2);
    A.undo();
    expect(F().cage.faces).toHaveLength(1);
    A.undo();
    expect(F().cage.faces).toHaveLength(0);
    // the first placement gave the form its frame; undo takes it back
    expect(F().frame).toBeNull();
    A.redo();
    expect(F().cage.faces).toHaveLength(1);
    expect(F().frame).not.toBeNull();
    placeQuad();
    expect(F().future).toEqual([]);
    A.redo();
    expect(F().cage.faces).toHaveLength(2);
  });

  it('keeps 200 steps: the 201st drops the oldest', () => {
    A.start();
    A.cancelTool();
    for (let i = 0; i < 201; i++) placeQuad();
    expect(F().past).toHaveLength(200);
    // the oldest kept step is the state after the first placement, not the empty form
    expect(F().past[0].cage.faces).toHaveLength(1);
    for (let i = 0; i < 200; i++) A.undo();
    expect(F().cage.faces).toHaveLength(1);
    A.undo();
    expect(F().cage.faces).toHaveLength(1);
  });

  it('undo while a primitive is being placed closes the placement', () => {
    A.start();
    A.okTool();
    A.startPrim('sphere');
    A.undo();
    expect(F().tool).toBeNull();
    expect(F().cage.faces).toHaveLength(0);
  });

  it('placing a second primitive keeps the plane and centre of the one being placed', () => {
    A.start();
    A.setTool({ center: [5, 0, 7] });
    A.startPrim('torus');
    const t = F().tool;
    expect(t?.kind === 'prim' && t.center).toEqual([5, 0, 7]);
    expect(t?.kind === 'prim' && t.params.faces).toEqual([8, 4, 1]);
  });
});

describe('drawing a face corner by corner', () => {
  const faceOf = (c: Cage) => c.faces[c.faces.length - 1];
  /** A session on this cage with the face tool open. */
  const drawOn = (verts: V3[], faces: number[][] = []): Cage => {
    const cage: Cage = { verts, faces, creases: [] };
    A.start();
    A.cancelTool();
    useForm.setState({ cage });
    A.startFace();
    return cage;
  };

  it('a face on four free points of the ground plane faces the plane normal', () => {
    A.start();
    A.startFace();
    // clockwise seen from +Y, so it must be turned round
    for (const p of [
      [0, 0, 0],
      [0, 0, 10],
      [10, 0, 10],
      [10, 0, 0],
    ] as const)
      A.facePoint([...p]);
    const c = F().cage;
    expect(c.faces).toHaveLength(1);
    expect(dot(faceNormal(c, 0), [0, 1, 0])).toBeCloseTo(1, 9);
    // the tool stays open with no corners, and the plane became the form's frame
    expect(F().tool).toMatchObject({ kind: 'face', pts: [] });
    expect(F().frame?.normal).toEqual([0, 1, 0]);
    expect(F().past).toHaveLength(1);
  });

  it.each([
    ['the same way as its owner', [1, 2, 5, 4]],
    ['against its owner', [2, 1, 4, 5]],
  ])('a face on an existing open edge, drawn %s, is wound against the face that owns it', (_, corners) => {
    drawOn(
      [
        [0, 0, 0],
        [10, 0, 0],
        [10, 10, 0],
        [0, 10, 0],
        [20, 0, 0],
        [20, 10, 0],
      ],
      [[0, 1, 2, 3]],
    );
    for (const v of corners) A.facePoint(v);
    const c = F().cage;
    expect(consistentlyWound(c)).toBe(true);
    expect(dot(faceNormal(c, 1), faceNormal(c, 0))).toBeCloseTo(1, 9);
    expect(faceOf(c)).toHaveLength(4);
  });

  it('refuses a face of fewer than three different corners and clears them', () => {
    const cage = drawOn([
      [0, 0, 0],
      [10, 0, 0],
    ]);
    [0, 1, 0, 1].forEach((v) => A.facePoint(v));
    expect(F().cage).toBe(cage);
    expect(S().message).toEqual({ text: 'The face needs at least three different corners', level: 'error' });
    expect(F().tool).toMatchObject({ kind: 'face', pts: [] });
    expect(F().past).toEqual([]);
  });

  it('a corner on an existing vertex connects without a new point', () => {
    drawOn([
      [0, 0, 0],
      [10, 0, 0],
      [10, 0, 10],
    ]);
    [0, 1, 2].forEach((v) => A.facePoint(v));
    A.facePoint([0, 0, 10]);
    const c = F().cage;
    expect(c.verts).toHaveLength(4);
    const n = cross(
      sub(c.verts[c.faces[0][1]], c.verts[c.faces[0][0]]),
      sub(c.verts[c.faces[0][2]], c.verts[c.faces[0][0]]),
    );
    expect(n[1]).toBeGreaterThan(0);
  });
});
