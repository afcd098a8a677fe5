// @vitest-environment jsdom
// The Create Mesh panel: its defaults and field labels per kind, the primitive and loft it makes from the typed
// values (lengths in the document unit), automatic names, the loft's ticked order, and the mirrored copy.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { fire, mount, unmount } from './domFixture';
import { bbox, meshStats } from '../mesh/ops';
import { DEFAULT_MESH_PARAMS, useMesh } from '../mesh/store';
import { linearColor } from '../mesh/create';
import { CreateMeshPanel, SIZE_LABELS } from './CreateMeshPanel';

const M = () => useMesh.getState();
const field = (label: string) => document.querySelectorAll<HTMLInputElement>(`input[aria-label="${label}"]`);
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text);
const groupFields = (group: string) =>
  [...document.querySelectorAll('.group')]
    .find((g) => g.textContent?.startsWith(group))
    ?.querySelectorAll<HTMLInputElement>('input') ?? [];

/** Chooses a kind in the panel's list by its caption. */
function chooseKind(caption: string): void {
  const select = document.querySelector<HTMLSelectElement>('select[aria-label="Kind"]')!;
  const at = [...select.options].findIndex((o) => o.textContent === caption);
  act(() => {
    select.value = String(at);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

function typeInto(input: HTMLInputElement, text: string): void {
  act(() => {
    const proto = Object.getPrototypeOf(input);
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** A finished sketch on the plane at height y with one square region of side s. */
function sketchAt(id: string, y: number, s: number, island = false) {
  return {
    id,
    name: `Sketch ${id}`,
    type: 'sketch',
    plane: { origin: [0, y, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
    sketch: { points: [], entities: [], constraints: [] },
    geom: [],
    regions: [
      {
        loops: [],
        area: s * s,
        island,
        poly: [
          [0, 0],
          [s, 0],
          [s, s],
          [0, s],
        ],
        holes: [],
      },
    ],
  };
}

beforeEach(() => {
  resetStore();
  useMesh.setState({ meshes: [], selected: null, params: { ...DEFAULT_MESH_PARAMS } });
});
afterEach(() => unmount());

describe('the Create Mesh panel', () => {
  it('starts with a 100 mm box standing on the ground, 32 segments and the default colour', () => {
    mount(<CreateMeshPanel />);
    expect(document.querySelector('.card-title')?.textContent).toBe('Create Meshfrom scratch');
    const kinds = [...document.querySelectorAll('select[aria-label="Kind"] option')].map((o) => o.textContent);
    expect(kinds).toEqual(['Box', 'Cylinder', 'Cone', 'Sphere', 'Torus', 'Loft']);
    expect([...groupFields('Size')].map((i) => i.getAttribute('aria-label'))).toEqual([...SIZE_LABELS.box]);
    expect([...groupFields('Size')].map((i) => i.value)).toEqual(['100', '100', '100']);
    expect([...groupFields('Position')].map((i) => i.value)).toEqual(['0', '50', '0']);
    expect([...groupFields('Rotation')].map((i) => i.value)).toEqual(['0', '0', '0']);
    expect(field('Segments')).toHaveLength(0);
    expect(field('Colour')[0].value).toBe('#c8ccd4');
    expect(field('Name')[0].placeholder).toBe('(automatic)');
    fire(button('Create Box')!, 'click');
    const [made] = M().meshes;
    expect([made.name, M().selected, useStore.getState().dirty]).toEqual(['Box 1', made.id, true]);
    const b = bbox(made.mesh);
    expect([b[0], b[1], b[2], b[3], b[4], b[5]]).toEqual([-50, 0, -50, 50, 100, 50]);
  });

  it.each(Object.entries(SIZE_LABELS))('shows the %s size labels and segments', (kind, labels) => {
    mount(<CreateMeshPanel />);
    chooseKind(kind[0].toUpperCase() + kind.slice(1));
    expect([...groupFields('Size')].map((i) => i.getAttribute('aria-label'))).toEqual(labels);
    expect(field('Segments')).toHaveLength(kind === 'box' ? 0 : 1);
    expect(button(`Create ${kind[0].toUpperCase()}${kind.slice(1)}`)).toBeDefined();
  });

  it('makes the cylinder typed in, with lengths in the document unit, its name and colour', () => {
    useStore.setState({ units: 'in' });
    mount(<CreateMeshPanel />);
    chooseKind('Cylinder');
    const [dx, h] = groupFields('Size');
    typeInto(dx, '2');
    typeInto(h, '1');
    typeInto(groupFields('Position')[1], '0.5');
    typeInto(field('Segments')[0], '12');
    typeInto(field('Name')[0], '  Shaft ');
    act(() => {
      const c = field('Colour')[0];
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(c, '#ff0000');
      c.dispatchEvent(new Event('input', { bubbles: true }));
    });
    fire(button('Create Cylinder')!, 'click');
    const [made] = M().meshes;
    expect(made.name).toBe('Shaft');
    expect(meshStats(made.mesh).vertices).toBe(2 * 12 + 2);
    const b = bbox(made.mesh);
    // 2 in = 50.8 mm across X, 1 in = 25.4 mm high, centred half an inch up: from the ground
    expect([b[3] - b[0], b[1], b[4]].map((v) => +v.toFixed(3))).toEqual([50.8, 0, 25.4]);
    expect([...made.mesh.colors!.slice(0, 3)]).toEqual(linearColor('#ff0000').map(Math.fround));
  });

  it('refuses fewer than 3 segments in the field', () => {
    mount(<CreateMeshPanel />);
    chooseKind('Sphere');
    typeInto(field('Segments')[0], '2');
    expect(field('Segments')[0].getAttribute('aria-invalid')).toBe('true');
  });

  it('numbers the ticked sketches in loft order and lofts through them in that order', () => {
    useStore.setState({
      features: [sketchAt('a', 0, 20), sketchAt('b', 30, 10), sketchAt('c', 60, 5, true)] as never,
    });
    useMesh.setState({ meshes: [] });
    mount(<CreateMeshPanel />);
    chooseKind('Loft');
    const boxes = () => [...document.querySelectorAll<HTMLInputElement>('.check-list input')];
    // the island-only sketch is no section
    expect(boxes()).toHaveLength(2);
    expect(button('Create loft mesh')!.disabled).toBe(true);
    fire(boxes()[1], 'click');
    fire(boxes()[0], 'click');
    expect([...document.querySelectorAll('.check-list .check span')].map((s) => s.textContent)).toEqual([
      '2. Sketch a',
      '1. Sketch b',
    ]);
    expect(button('Create loft mesh')!.disabled).toBe(false);
    fire(button('Create loft mesh')!, 'click');
    const [made] = M().meshes;
    expect(made.name).toBe('Loft 1');
    expect(meshStats(made.mesh).vertices).toBe(2 * 32 + 2);
    // unticking renumbers
    fire(boxes()[1], 'click');
    expect([...document.querySelectorAll('.check-list .check span')].map((s) => s.textContent)).toEqual([
      '1. Sketch a',
      'Sketch b',
    ]);
  });

  it('hints at drawing sections when there are no sketches to loft', () => {
    mount(<CreateMeshPanel />);
    chooseKind('Loft');
    expect(document.body.textContent).toContain(
      'Draw closed cross-sections in sketches on parallel work planes first.',
    );
    expect(button('Create loft mesh')!.disabled).toBe(true);
  });

  it('mirrors the selected mesh across the cut plane as a new mesh, and does nothing without a selection', () => {
    mount(<CreateMeshPanel />);
    fire(button('Mirror copy of selected (cut plane)')!, 'click');
    expect(M().meshes).toHaveLength(0);
    fire(button('Create Box')!, 'click');
    useMesh.setState((s) => ({ params: { ...s.params, axis: 'X', offset: 100 } }));
    fire(button('Mirror copy of selected (cut plane)')!, 'click');
    const [box, copy] = M().meshes;
    expect([copy.name, M().selected]).toEqual(['Box 1 (mirror)', copy.id]);
    const b = bbox(copy.mesh);
    expect([b[0], b[3]]).toEqual([150, 250]);
    expect(box.id).not.toBe(copy.id);
  });
});
