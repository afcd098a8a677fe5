// The drawn manipulator without WebGL: its handles, the hot colour, its size on screen, and picking through it.
import { Group, Mesh, type MeshBasicMaterial } from 'three';
import { describe, expect, it, vi } from 'vitest';
import type { Scene } from '../../viewport/Scene';
import { HOT_COLOR, Manip } from './Manip';
import { orthoView } from './testView';

function manipOn(wpp: number) {
  const scene = { editG: new Group(), request: vi.fn() };
  return { scene, m: new Manip(scene as unknown as Scene, orthoView([0, 0, 1], wpp)) };
}

const meshes = (g: Group) => {
  const out: Mesh[] = [];
  g.traverse((o) => (o as Mesh).isMesh && out.push(o as Mesh));
  return out;
};

describe('Manip', () => {
  it('draws its thirteen handles at the point, the hot one in yellow, and hides', () => {
    const { scene, m } = manipOn(1);
    m.show([5, 6, 7], undefined, 'ry');
    // per axis a shaft, a cone, a scale box and a ring; three squares; the middle box
    const all = meshes(m.group);
    expect(all.length).toBe(16);
    expect(m.group.position.toArray()).toEqual([5, 6, 7]);
    const hot = all.filter((x) => (x.material as MeshBasicMaterial).color.getHex() === HOT_COLOR);
    expect(hot.length).toBe(1);
    expect((hot[0].material as MeshBasicMaterial).opacity).toBe(0.95);
    expect(scene.editG.children).toContain(m.group);
    m.show(null);
    expect([m.group.visible, meshes(m.group).length, m.pick(400, 300)]).toEqual([false, 0, null]);
  });

  it('sizes itself to 115 pixels a unit whenever the view draws it', () => {
    const { m } = manipOn(0.5);
    m.show([0, 0, 0]);
    m.group.updateMatrixWorld();
    expect(m.group.scale.x).toBeCloseTo(57.5, 9);
  });

  it('picks and drags through its frame', () => {
    const { m } = manipOn(1);
    m.show([100, 0, 0]);
    expect(m.pick(500, 300)).toBe('s');
    expect(m.pick(500 + 57.5, 300)).toBe('sx');
    expect(m.drag('s', { x: 500, y: 300 }, { x: 650, y: 300 }, false)).toEqual({ kind: 's', f: [2, 2, 2] });
  });
});
