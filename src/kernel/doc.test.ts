import { afterEach, describe, expect, it } from 'vitest';
import { kernelDoc, meshesVersion } from './doc';
import { publishView } from '../environments/registry';
import type { Feature, SketchFeature } from '../model/types';

const plane = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] } as SketchFeature['plane'];
const edgeSrc = { el: 'edge' as const, body: 0, p: [1, 2, 3] as [number, number, number] };

function sketch(id: string, links: boolean[]): SketchFeature {
  return {
    id,
    name: id,
    type: 'sketch',
    plane,
    sketch: {
      points: [{ id: 'o', x: 0, y: 0, fixed: true }],
      entities: links.map((l, i) => ({
        id: `e${i}`,
        kind: 'circle' as const,
        c: 'o',
        r: i + 1,
        ...(l ? { srcM: { ...edgeSrc, p: [i, 0, 0] as [number, number, number] } } : {}),
      })),
      constraints: [],
    },
    geom: [{ id: 'e0', k: 'circle', c: [0, 0], r: 1, construction: false }],
    regions: [],
    hidden: true,
  };
}

const flange = (edge: null | { body: number; p: [number, number, number] }): Feature => ({
  id: 'fl',
  name: 'Flange1',
  type: 'smFlange',
  edge,
  angle: 90,
  length: 20,
});
const loft = (a: string, b: string): Feature => ({
  id: 'lf',
  name: 'LoftedFlange1',
  type: 'smLoft',
  path: { sketch: a, geom: [] },
  path2: { sketch: b, geom: [] },
  thickness: 2,
  flip: false,
  rail: 1,
});
const meshSolid = (id: string, mesh: string, suppressed = false): Feature => ({
  id,
  name: id,
  type: 'meshSolid',
  mesh,
  suppressed,
});

let offMeshes: () => void = () => {};
afterEach(() => offMeshes());

describe('kernelDoc', () => {
  it('is one line of JSON with features and meshes', () => {
    const text = kernelDoc([sketch('s1', [false])]);
    expect(text).not.toContain('\n');
    expect(Object.keys(JSON.parse(text))).toEqual(['features', 'meshes']);
  });

  it.each([
    ['no links: the sketch key is left out', [false, false], undefined],
    [
      'links in entity order, only of linked entities',
      [true, false, true],
      [{ srcM: { ...edgeSrc, p: [0, 0, 0] } }, { srcM: { ...edgeSrc, p: [2, 0, 0] } }],
    ],
  ])('sends a sketch with only its model links (%s)', (_n, links, expected) => {
    const sent = JSON.parse(kernelDoc([sketch('s1', links)])).features[0];
    expect(sent.sketch?.entities).toEqual(expected);
    if (!expected) expect('sketch' in sent).toBe(false);
    expect(sent.geom).toEqual(sketch('s1', links).geom);
    expect(sent.hidden).toBe(true);
  });

  it.each([
    ['a flange without an edge', flange(null), false],
    ['a flange with its edge', flange({ body: 0, p: [0, 0, 0] }), true],
    ['a lofted flange without its first rail', loft('', 's2'), false],
    ['a lofted flange without its second rail', loft('s1', ''), false],
    ['a lofted flange with both rails', loft('s1', 's2'), true],
  ])('leaves out features the core cannot read yet: %s', (_n, f, kept) => {
    const ids = JSON.parse(kernelDoc([f])).features.map((x: Feature) => x.id);
    expect(ids).toEqual(kept ? [f.id] : []);
  });

  it('asks the mesh source for the meshes of unsuppressed Mesh to Solid features only, and keys them likewise', () => {
    const asked: string[][] = [];
    offMeshes = publishView('meshes', {
      data: (ids) => {
        asked.push(ids);
        return ids.map((id) => ({ id, positions: [0, 0, 0], indices: [0, 0, 0] }));
      },
      version: (ids) => `v:${ids.join('+')}`,
    });
    const features = [meshSolid('a', 'm1'), meshSolid('b', 'm2', true), meshSolid('c', 'm3')];
    const doc = JSON.parse(kernelDoc(features));
    expect(asked).toEqual([['m1', 'm3']]);
    expect(doc.meshes.map((m: { id: string }) => m.id)).toEqual(['m1', 'm3']);
    expect(doc.features).toHaveLength(3);
    expect(meshesVersion(features)).toBe('v:m1+m3');
  });

  it('sends no meshes without a source or without Mesh to Solid features', () => {
    expect(JSON.parse(kernelDoc([meshSolid('a', 'm1')])).meshes).toEqual([]);
    expect(meshesVersion([meshSolid('a', 'm1')])).toBe('none');
    offMeshes = publishView('meshes', {
      data: () => {
        throw new Error('should not be asked');
      },
      version: () => {
        throw new Error('should not be asked');
      },
    });
    expect(JSON.parse(kernelDoc([sketch('s', [])])).meshes).toEqual([]);
    expect(meshesVersion([sketch('s', [])])).toBe('');
  });
});
