// Reads a mesh blob that the core's tessellation wrote (fixtures/mesh), so both sides keep one layout.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { parseMesh } from './meshBlob';

interface FaceSummary {
  type: number;
  center: number[];
  dir: number[];
  radius: number;
  axisPt: number[];
}

interface Summary {
  bytes: number;
  nv: number;
  nt: number;
  firstPosition: number[];
  faces: FaceSummary[];
  edgePoints: number[];
}

const dir = new URL('../../fixtures/mesh/', import.meta.url);
const blob = readFileSync(fileURLToPath(new URL('moved_block_with_hole.krm', dir)));
const summary = JSON.parse(readFileSync(fileURLToPath(new URL('moved_block_with_hole.json', dir)), 'utf8')) as Summary;

function bytesAt(offset: number): ArrayBuffer {
  const out = new Uint8Array(offset + blob.length);
  out.set(blob, offset);
  return out.buffer;
}

const TYPES = ['plane', 'cylinder', 'other'];

describe('parseMesh on a blob written by the core', () => {
  it.each([0, 12])('reads counts and records at offset %i', (offset) => {
    const m = parseMesh(bytesAt(offset), offset);
    expect(blob.length).toBe(summary.bytes);
    expect(m.positions.length).toBe(3 * summary.nv);
    expect(m.normals.length).toBe(3 * summary.nv);
    expect(m.indices.length).toBe(3 * summary.nt);
    expect(m.triFace.length).toBe(summary.nt);
    expect(Array.from(m.positions.slice(0, 3))).toEqual(summary.firstPosition.map(Math.fround));
    expect(m.faces.map((f) => f.type)).toEqual(summary.faces.map((f) => TYPES[f.type]));
    m.faces.forEach((f, i) => {
      const s = summary.faces[i];
      f.center.forEach((c, k) => expect(c).toBeCloseTo(s.center[k], 4));
      f.dir.forEach((c, k) => expect(c).toBeCloseTo(s.dir[k], 6));
      f.axisPt.forEach((c, k) => expect(c).toBeCloseTo(s.axisPt[k], 4));
      expect(f.radius).toBeCloseTo(s.radius, 6);
    });
    expect(m.edges.map((e) => e.length / 3)).toEqual(summary.edgePoints);
  });

  it('keeps indices within the vertices and triangles within the faces', () => {
    const m = parseMesh(bytesAt(0), 0);
    expect(Math.max(...m.indices)).toBeLessThan(summary.nv);
    expect(Math.max(...m.triFace)).toBeLessThan(summary.faces.length);
  });

  it('gives the moved hole its radius, its axis and outward normals', () => {
    const m = parseMesh(bytesAt(0), 0);
    const hole = m.faces.findIndex((f) => f.type === 'cylinder');
    expect(hole).toBeGreaterThanOrEqual(0);
    expect(m.faces[hole].radius).toBeCloseTo(3, 5);
    expect(m.faces[hole].axisPt[0]).toBeCloseTo(90, 4);
    expect(m.faces[hole].axisPt[1]).toBeCloseTo(10, 4);
    // Out of the material is into the hole: every normal of the hole's wall points at its axis.
    let checked = 0;
    for (let t = 0; t < m.triFace.length; t++) {
      if (m.triFace[t] !== hole) continue;
      const v = m.indices[3 * t];
      const rx = m.positions[3 * v] - 90;
      const ry = m.positions[3 * v + 1] - 10;
      const len = Math.hypot(rx, ry);
      const dot = (m.normals[3 * v] * rx + m.normals[3 * v + 1] * ry) / len;
      expect(dot).toBeCloseTo(-1, 4);
      checked++;
    }
    expect(checked).toBeGreaterThan(0);
  });

  it("places every edge polyline on the moved block: straight sides and the hole's two circles", () => {
    const m = parseMesh(bytesAt(0), 0);
    let circles = 0;
    m.edges.forEach((e) => {
      const n = e.length / 3;
      for (let i = 0; i < n; i++) {
        expect(e[3 * i]).toBeGreaterThanOrEqual(80 - 1e-4);
        expect(e[3 * i]).toBeLessThanOrEqual(100 + 1e-4);
        expect(e[3 * i + 1]).toBeGreaterThanOrEqual(-1e-4);
        expect(e[3 * i + 1]).toBeLessThanOrEqual(20 + 1e-4);
        expect(e[3 * i + 2]).toBeGreaterThanOrEqual(-1e-4);
        expect(e[3 * i + 2]).toBeLessThanOrEqual(10 + 1e-4);
      }
      if (n === 2) {
        // A side of the block: parallel to one axis, 10 or 20 mm long.
        const d = [0, 1, 2].map((k) => Math.abs(e[3 + k] - e[k]));
        expect(d.filter((c) => c > 1e-4)).toHaveLength(1);
        expect([10, 20]).toContainEqual(Math.round(Math.max(...d) * 1e4) / 1e4);
      } else if (n > 2) {
        circles++;
        for (let i = 0; i < n; i++) {
          expect(Math.hypot(e[3 * i] - 90, e[3 * i + 1] - 10)).toBeCloseTo(3, 4);
          expect(e[3 * i + 2]).toBeCloseTo(e[2], 4);
        }
      }
    });
    expect(circles).toBe(2);
    // The seam of the hole keeps its record, empty, so edge indices stay aligned.
    expect(m.edges.filter((e) => e.length === 0)).toHaveLength(1);
  });

  it("points every plane record away from the block's middle, as a unit vector", () => {
    const m = parseMesh(bytesAt(0), 0);
    const planes = m.faces.filter((f) => f.type === 'plane');
    expect(planes.length).toBeGreaterThanOrEqual(6);
    for (const f of planes) {
      expect(Math.hypot(...f.dir)).toBeCloseTo(1, 6);
      const out = f.dir[0] * (f.center[0] - 90) + f.dir[1] * (f.center[1] - 10) + f.dir[2] * (f.center[2] - 5);
      expect(out).toBeGreaterThan(0);
      expect(f.radius).toBe(0);
      expect(f.axisPt).toEqual([0, 0, 0]);
    }
  });

  it('refuses the same bytes with a damaged magic', () => {
    const bytes = new Uint8Array(bytesAt(0));
    bytes[3] = 0x32;
    expect(() => parseMesh(bytes.buffer, 0)).toThrow('bad mesh blob');
  });
});
