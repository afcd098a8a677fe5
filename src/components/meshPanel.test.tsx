// @vitest-environment jsdom
// The mesh environment's side panel: its title and read-outs for no, one and several meshes, the
// parameter fields' limits, and the operation buttons before and after an environment provides them.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { registerEnvironment } from '../environments/registry';
import { DEFAULT_MESH_PARAMS, useMesh, type MeshEntry, type MeshParams } from '../mesh/store';
import { PropertyPanel } from './PropertyPanel';
import { fire, mount, unmount } from './domFixture';

const M = () => useMesh.getState();

/** A flat n × n grid of quads, two triangles each: one boundary loop around it. */
function grid(n: number): MeshEntry['mesh'] {
  const positions: number[] = [];
  for (let j = 0; j <= n; j++) for (let i = 0; i <= n; i++) positions.push(i, 0, j);
  const indices: number[] = [];
  for (let j = 0; j < n; j++) {
    for (let i = 0; i < n; i++) {
      const a = j * (n + 1) + i;
      indices.push(a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2);
    }
  }
  return { positions: new Float32Array(positions), indices: new Uint32Array(indices) };
}

/** A closed tetrahedron. */
const tetra = (): MeshEntry['mesh'] => ({
  positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]),
  indices: new Uint32Array([0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2]),
});

const entry = (id: string, mesh: MeshEntry['mesh']): MeshEntry => ({ id, name: `${id}.stl`, mesh, visible: true });

const title = () => document.querySelector('.card-title')?.textContent ?? '';
const stat = (label: string) =>
  [...document.querySelectorAll('.stat')].find((s) => s.querySelector('.stat-label')?.textContent === label);
const field = (label: string) => document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

function typeInto(input: HTMLInputElement, text: string): void {
  act(() => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => {
  resetStore();
  useStore.setState({ env: 'mesh' });
  useMesh.setState({ meshes: [], selected: null, busy: null, fit: null, params: { ...DEFAULT_MESH_PARAMS } });
  mount(<PropertyPanel />);
});
afterEach(unmount);

describe('read-outs', () => {
  it('without a selected mesh counts the meshes and says how to get one', () => {
    expect(title()).toBe('Mesh0 meshes');
    expect(document.querySelector('.hint')?.textContent).toBe(
      'Import a scan or model (STL, OBJ, PLY, glTF, GLB) with Import Mesh, then click it to select.',
    );
    expect(document.querySelector('.hint b')?.textContent).toBe('Import Mesh');
    act(() => useMesh.setState({ meshes: [entry('m1', tetra())] }));
    expect(title()).toBe('Mesh1 mesh');
    expect(field('Reduce to')).toBeNull();
  });

  it.each<[string, MeshEntry[], string, string, string, string]>([
    ['one open grid', [entry('m1', grid(25))], 'Mesh1 mesh', '1,250', '1', 'open'],
    [
      'a closed mesh among several',
      [entry('m0', grid(2)), entry('m1', tetra()), entry('m2', grid(1))],
      'Mesh3 meshes',
      '4',
      '0',
      'watertight',
    ],
  ])('%s: count, triangles and holes', (_what, meshes, head, triangles, holes, sub) => {
    act(() => useMesh.setState({ meshes, selected: 'm1' }));
    expect(title()).toBe(head);
    expect(stat('Triangles')?.querySelector('.stat-value')?.textContent).toBe(triangles);
    const h = stat('Holes')!;
    expect(h.querySelector('.stat-value')?.textContent).toBe(holes);
    expect(h.querySelector('.stat-sub')?.textContent).toBe(sub);
    expect(h.className).toBe(`stat ${sub === 'open' ? 'bad' : 'ok'}`);
    expect(document.querySelector('.hint')).toBeNull();
  });

  // a large mesh's holes are counted off the page's thread: the panel says so until the count comes, never counts
  it.each<[string, MeshEntry, string, string | null]>([
    ['a large mesh not yet counted', entry('m1', grid(230)), '…', 'counting'],
    ['a large mesh counted', { ...entry('m1', grid(230)), holes: 3 }, '3', 'open'],
    ['a small mesh, counted here', entry('m1', grid(20)), '1', 'open'],
  ])('%s: the holes read-out', (_what, meshes, holes, sub) => {
    act(() => useMesh.setState({ meshes: [meshes], selected: 'm1' }));
    const h = stat('Holes')!;
    expect(h.querySelector('.stat-value')?.textContent).toBe(holes);
    expect(h.querySelector('.stat-sub')?.textContent ?? null).toBe(sub);
  });

  it('names the running operation in the title instead of the count', () => {
    act(() => useMesh.setState({ meshes: [entry('m1', tetra())], selected: 'm1', busy: 'Repair' }));
    expect(title()).toBe('MeshRepair…');
    act(() => useMesh.setState({ busy: null }));
    expect(title()).toBe('Mesh1 mesh');
  });
});

describe('parameters', () => {
  beforeEach(() => {
    act(() => useMesh.setState({ meshes: [entry('m1', tetra())], selected: 'm1' }));
  });

  it('shows the stored values, the reduction as a rounded percentage', () => {
    act(() => M().setParams({ reduce: 0.256, smoothIter: 7, scale: 2.5, offset: -4, tolerance: 0.05 }));
    expect(field('Reduce to').value).toBe('26');
    expect(field('Smooth passes').value).toBe('7');
    expect(field('Scale factor').value).toBe('2.5');
    expect(field('Plane offset').value).toBe('-4');
    expect(field('Section tolerance').value).toBe('0.05');
  });

  it.each<[string, string, Partial<MeshParams>, string]>([
    ['Reduce to', '25', { reduce: 0.25 }, '25'],
    ['Reduce to', '150', { reduce: 1 }, '100'],
    ['Reduce to', '10*3', { reduce: 0.3 }, '30'],
    ['Smooth passes', '2.6', { smoothIter: 3 }, '3'],
    ['Scale factor', '0.5', { scale: 0.5 }, '0.5'],
    ['Plane offset', '-12.5', { offset: -12.5 }, '-12.5'],
    ['Section tolerance', '0.01', { tolerance: 0.01 }, '0.01'],
  ])('%s typed as %s stores %o', (label, typed, stored, shown) => {
    typeInto(field(label), typed);
    expect(M().params).toEqual({ ...DEFAULT_MESH_PARAMS, ...stored });
    fire(field(label), 'focusout');
    expect(field(label).value).toBe(shown);
    expect(field(label).getAttribute('aria-invalid')).toBe('false');
  });

  it.each<[string, string]>([
    ['Reduce to', '0'],
    ['Reduce to', '0.5'],
    ['Smooth passes', '0'],
    ['Scale factor', '0'],
    ['Scale factor', '0.00005'],
    ['Section tolerance', '0.0005'],
    ['Plane offset', 'abc'],
  ])('%s typed as %s marks the field and stores nothing', (label, typed) => {
    typeInto(field(label), typed);
    expect(field(label).getAttribute('aria-invalid')).toBe('true');
    expect(M().params).toEqual(DEFAULT_MESH_PARAMS);
  });

  it('reads the plane offset in an inch document and stores millimetres', () => {
    act(() => useStore.setState({ units: 'in' }));
    typeInto(field('Plane offset'), '2');
    expect(M().params.offset).toBeCloseTo(50.8, 9);
  });

  it('chooses the plane axis and flips the kept side', () => {
    const axis = (a: string) => button(a);
    expect(axis('Y').className).toBe('on');
    fire(axis('Z'), 'click');
    expect(M().params.axis).toBe('Z');
    expect(axis('Z').className).toBe('on');
    const flip = document.querySelector<HTMLButtonElement>('[role="switch"]')!;
    expect(flip.title).toBe('Flip side kept by Plane Cut');
    fire(flip, 'click');
    expect(M().params.flip).toBe(true);
    expect(flip.getAttribute('aria-checked')).toBe('true');
  });
});

describe('operations', () => {
  const labels = ['Repair', 'Fill holes', 'Section → sketch'];

  beforeEach(() => {
    act(() => useMesh.setState({ meshes: [entry('m1', tetra())], selected: 'm1' }));
  });

  it('are disabled and say so until an environment provides them', () => {
    for (const l of labels) {
      expect(button(l).disabled).toBe(true);
      expect(button(l).title).toBe(`${l} is not available in this version yet`);
    }
  });

  it('run the registered operation once one is provided', () => {
    const repair = vi.fn();
    const fill = vi.fn();
    const section = vi.fn();
    let off = () => {};
    act(() => {
      off = registerEnvironment({
        id: 'mesh',
        commands: { 'mesh.repair': repair, 'mesh.fillHoles': fill, 'mesh.sectionToSketch': section },
      });
    });
    labels.forEach((l) => fire(button(l), 'click'));
    expect([repair, fill, section].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
    expect(button('Repair').disabled).toBe(false);
    act(off);
    expect(button('Repair').disabled).toBe(true);
  });
});
