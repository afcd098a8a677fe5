import { describe, expect, it } from 'vitest';
import type { Env } from '../../model/store/state';
import type { MeshEntry, MeshState } from '../../mesh/store';
import { scanClick, scanList, type ScanClick, type ScanHit } from './scans';

describe('scanClick', () => {
  const hit: ScanHit = { id: 'm7', tri: 42 };
  const cases: [string, Env, MeshState['fit'], boolean, ScanHit | null, ScanClick | null][] = [
    ['a model click goes on to the model picks', 'model', null, true, hit, null],
    ['a render click goes on too', 'render', null, false, null, null],
    ['a mesh click on a scan selects it', 'mesh', null, true, hit, { do: 'select', id: 'm7' }],
    ['a mesh click beside the scans selects none', 'mesh', null, true, null, { do: 'select', id: null }],
    ['a waiting fit takes the triangle', 'mesh', 'plane', true, hit, { do: 'fit', id: 'm7', tri: 42 }],
    [
      'a waiting fit takes it outside the mesh environment',
      'model',
      'cylinder',
      true,
      hit,
      { do: 'fit', id: 'm7', tri: 42 },
    ],
    [
      'a waiting fit without a hit asks for the scan',
      'model',
      'plane',
      true,
      null,
      { do: 'toast', text: 'Click on the scan mesh' },
    ],
    [
      'a fit without a hit asks even when nothing can fit',
      'mesh',
      'plane',
      false,
      null,
      { do: 'toast', text: 'Click on the scan mesh' },
    ],
    ['a fit nobody can carry out neither fits nor selects', 'mesh', 'cylinder', false, hit, { do: 'none' }],
  ];
  it.each(cases)('%s', (_, env, fit, canFit, under, want) => {
    let picked = 0;
    const got = scanClick({ env, fit, canFit }, () => {
      picked++;
      return under;
    });
    expect(got).toEqual(want);
    // the scan is only searched when the click is the scan's
    expect(picked).toBe(want ? 1 : 0);
  });
});

describe('scanList', () => {
  const entry = (id: string, visible = true, colors?: Float32Array): MeshEntry => ({
    id,
    name: id,
    visible,
    mesh: { positions: new Float32Array(9), indices: new Uint32Array([0, 1, 2]), ...(colors ? { colors } : {}) },
  });
  const meshes = [entry('m1'), entry('m2', false, new Float32Array(9))];

  it.each<[Env, string | null, boolean[]]>([
    ['mesh', 'm2', [false, true]],
    ['mesh', null, [false, false]],
    ['model', 'm2', [false, false]],
  ])('in %s with %s selected marks %j', (env, selected, marks) => {
    expect(scanList(meshes, selected, env).map((m) => m.selected)).toEqual(marks);
  });

  it('hands every mesh over with its arrays, colours and visibility', () => {
    const list = scanList(meshes, null, 'model');
    expect(list.map((m) => [m.id, m.visible, m.colors ? m.colors.length : null])).toEqual([
      ['m1', true, null],
      ['m2', false, 9],
    ]);
    expect(list[0].positions).toBe(meshes[0].mesh.positions);
    expect(list[1].indices).toBe(meshes[1].mesh.indices);
  });
});
