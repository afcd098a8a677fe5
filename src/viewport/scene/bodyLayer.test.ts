// The body layer keeps the drawing of a body given the very mesh it shows, and replaces only the others.
import { describe, expect, it } from 'vitest';
import type { WebGLRenderer } from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import { LineMaterials } from '../fatLines';
import { BodyLayer } from './bodyLayer';
import type { StudioSlot } from './studioSlot';

function tri(x: number): BodyMesh {
  return {
    positions: new Float32Array([x, 0, 0, x + 1, 0, 0, x, 1, 0]),
    normals: new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1]),
    indices: new Uint32Array([0, 1, 2]),
    triFace: new Uint32Array([0]),
    faces: [],
    edges: [new Float32Array([x, 0, 0, x + 1, 0, 0])],
  };
}

function layer(): { layer: BodyLayer; studio: BodyMesh[][] } {
  const studio: BodyMesh[][] = [];
  const l = new BodyLayer({
    renderer: {} as WebGLRenderer,
    lines: new LineMaterials(),
    studio: { bodiesChanged: (m: BodyMesh[]) => studio.push(m), restart: () => undefined } as unknown as StudioSlot,
    light: () => false,
    request: () => undefined,
    replaced: () => undefined,
    disposed: () => true,
  });
  return { layer: l, studio };
}

describe('the body layer', () => {
  it('keeps a body given the same mesh at its index and replaces the others, disposing them', () => {
    const { layer: l, studio } = layer();
    const [a, b, c] = [tri(0), tri(2), tri(4)];
    l.setBodies([a, b]);
    const [ka, kb] = l.list;
    let freed = 0;
    kb.mesh.geometry.addEventListener('dispose', () => freed++);
    l.setBodies([a, c]);
    expect(l.list[0]).toBe(ka);
    expect(l.list[1]).not.toBe(kb);
    expect(l.list[1].data).toBe(c);
    expect(freed).toBe(1);
    // the group holds the drawn bodies' objects alone (three each)
    expect(l.group.children).toHaveLength(6);
    expect(l.group.children).toContain(ka.mesh);
    expect(l.group.children).not.toContain(kb.mesh);
    expect(studio.at(-1)).toEqual([a, c]);
    // the same mesh at another index is drawn anew there
    l.setBodies([c, a]);
    expect(l.list.every((x, i) => x.data === [c, a][i])).toBe(true);
    expect(l.list[1]).not.toBe(ka);
  });
});
