// The program keeper holds one use of each program once, so that disposing every material of a kind leaves
// its program compiled for the next one; the links of objects' programs are read ahead of their first draw.
import { describe, expect, it, vi } from 'vitest';
import { BufferGeometry, Group, Mesh, MeshBasicMaterial, type WebGLRenderer } from 'three';
import { ProgramKeeper, readLinks } from './programs';

describe('the program keeper', () => {
  it('holds each program once, however often it is asked', () => {
    const keeper = new ProgramKeeper();
    const a = { usedTimes: 1 };
    const b = { usedTimes: 3 };
    keeper.keep([a]);
    keeper.keep([a, b]);
    keeper.keep([b, a]);
    expect([a.usedTimes, b.usedTimes]).toEqual([2, 4]);
    // the material using a is disposed: the program stays in use by the keeper
    a.usedTimes--;
    expect(a.usedTimes).toBe(1);
    keeper.keep(undefined);
  });
});

describe('readLinks', () => {
  it("reads the link of every program the objects' materials were compiled to, and passes over the rest", () => {
    const programs = new Map<object, { getUniforms: ReturnType<typeof vi.fn> }>();
    const renderer = {
      properties: { get: (m: object) => (programs.has(m) ? { currentProgram: programs.get(m) } : {}) },
    } as unknown as WebGLRenderer;
    const [a, b, notCompiled] = [new MeshBasicMaterial(), new MeshBasicMaterial(), new MeshBasicMaterial()];
    for (const m of [a, b]) programs.set(m, { getUniforms: vi.fn() });
    const group = new Group();
    group.add(new Mesh(new BufferGeometry(), [a, notCompiled]), new Group().add(new Mesh(new BufferGeometry(), b)));
    readLinks(renderer, [group, new Group()]);
    for (const m of [a, b]) expect(programs.get(m)!.getUniforms).toHaveBeenCalledOnce();
  });
});
