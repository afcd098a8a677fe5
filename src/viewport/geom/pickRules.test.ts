import { describe, expect, it } from 'vitest';
import { choosePick, type Hit, type PickCandidates, type PickFlags } from './pickRules';

const hit = (kind: Hit['kind'], extra: Partial<Hit> = {}): Hit => ({ kind, point: [0, 0, 0], ...extra });
const face = (distance: number) => ({ distance, hit: hit('face', { body: 0, index: 3 }) });
const edge = (distance: number) => ({ distance, hit: hit('edge', { body: 0, index: 7 }) });
const region = (sketch: string, area: number, index: number) => ({
  distance: 50,
  sketch,
  area,
  hit: hit('region', { sketch, index }),
});
const plane = (distance: number, origin: boolean, work?: string) => ({
  distance,
  origin,
  hit: hit('plane', { work, label: work ?? 'XY' }),
});
const T = 0.6;
const ALL: PickFlags = { faces: true, edges: true, regions: true, planes: true };

describe('pick priorities', () => {
  it.each<[string, PickFlags, PickCandidates, string | null]>([
    ['nothing under the pointer', ALL, {}, null],
    ['a face alone', ALL, { face: face(100) }, 'face:3'],
    ['an edge on the silhouette beats the face behind it', ALL, { face: face(100), edge: edge(100.5) }, 'edge:7'],
    ['an edge within 2 t behind the face still wins', ALL, { face: face(100), edge: edge(100 + 2 * T) }, 'edge:7'],
    ['an edge farther behind the face is hidden', ALL, { face: face(100), edge: edge(100 + 2 * T + 0.01) }, 'face:3'],
    ['an edge with no face anywhere', ALL, { edge: edge(1e6) }, 'edge:7'],
    ['edges are ignored without their flag', { faces: true }, { face: face(100), edge: edge(100) }, 'face:3'],
    ['faces are ignored without their flag', { edges: true }, { face: face(100) }, null],
    ['the face still hides edges when only edges are asked', { edges: true }, { face: face(10), edge: edge(50) }, null],
    [
      'a region of the preferred sketch wins over a smaller one',
      { ...ALL, preferSketch: 'S2' },
      { regions: [region('S1', 5, 0), region('S2', 500, 1)] },
      'region:1',
    ],
    ['otherwise the smallest region', ALL, { regions: [region('S1', 50, 0), region('S2', 5, 1)] }, 'region:1'],
    ['a region beats the face it lies on', ALL, { face: face(40), regions: [region('S1', 50, 0)] }, 'region:0'],
    ['a work plane well in front of a face wins', ALL, { face: face(100), planes: [plane(90, false, 'W')] }, 'plane:W'],
    [
      'a work plane just in front of the face does not',
      ALL,
      { face: face(100), planes: [plane(99.5, false, 'W')] },
      'face:3',
    ],
    ['an origin plane never wins over a face', ALL, { face: face(100), planes: [plane(10, true)] }, 'face:3'],
    ['an origin plane alone', ALL, { planes: [plane(10, true)] }, 'plane:XY'],
    ['the nearest of several planes', ALL, { planes: [plane(30, true), plane(20, false, 'W')] }, 'plane:W'],
    ['the skipped work plane is not picked', { ...ALL, skipWork: 'W' }, { planes: [plane(20, false, 'W')] }, null],
    [
      'a 3D sketch beats everything',
      { ...ALL, sketch3d: true },
      { sketch3d: hit('sketch3d', { index: 1 }), face: face(1) },
      'sketch3d:1',
    ],
    [
      'a work axis beats faces',
      { ...ALL, workAxes: true },
      { workAxis: hit('workAxis', { index: 0 }), face: face(1) },
      'workAxis:0',
    ],
    [
      'a sketch line beats edges',
      { ...ALL, axes: true },
      { sketchLine: { distance: 100, hit: hit('sketchLine', { index: 2 }) }, edge: edge(1) },
      'sketchLine:2',
    ],
  ])('%s', (_, flags, cands, want) => {
    const h = choosePick(flags, cands, T);
    expect(h ? `${h.kind}:${h.index ?? h.work ?? h.label}` : null).toBe(want);
  });
});
