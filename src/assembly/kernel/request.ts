// The body of an assembly request built from an assembly document: each visible component once with
// its kernel document, and the visible occurrences as placed instances.
import type { BodyInfo } from '../../kernel/bundle';
import { kernelDoc } from '../../kernel/doc';
import { appearance, bodyLook } from '../../model/appearances';
import type { AsmComponent, AsmDoc } from '../types/records';

export type Rgb = [number, number, number];

export interface RequestPart {
  doc: string;
  name: string;
  names: string[];
  colors: (Rgb | null)[];
}

export interface RequestInst {
  part: number;
  name: string;
  m: number[];
}

export interface AssemblyRequest {
  parts: RequestPart[];
  insts: RequestInst[];
  /** The occurrence of each instance, to map the answer's instance indices back. */
  occs: string[];
}

/** The bodies of each component's current rebuild, by component id; absent before its first rebuild. */
export type ComponentBodies = Readonly<Record<string, readonly Pick<BodyInfo, 'key'>[] | null | undefined>>;

/** The row-major 3 x 4 [rotation | translation] of a column-major 4 x 4 placement. */
export function transform3x4(T: readonly number[]): number[] {
  return [T[0], T[4], T[8], T[12], T[1], T[5], T[9], T[13], T[2], T[6], T[10], T[14]];
}

/**
 * The placement with its rotation made exactly orthonormal (X normalised, Y made square to it, Z = X × Y).
 * Stored placements are rounded to 10 decimals; the kernel reads the rounding's tiny change of the
 * determinant as a scaling and refuses to move a shape by it.
 */
export function rigid(T: readonly number[]): number[] {
  const x = [T[0], T[1], T[2]];
  const lx = Math.hypot(x[0], x[1], x[2]);
  if (!(lx > 1e-9)) return [...T];
  const X = x.map((v) => v / lx);
  const d = X[0] * T[4] + X[1] * T[5] + X[2] * T[6];
  const y = [T[4] - d * X[0], T[5] - d * X[1], T[6] - d * X[2]];
  const ly = Math.hypot(y[0], y[1], y[2]);
  if (!(ly > 1e-9)) return [...T];
  const Y = y.map((v) => v / ly);
  const Z = [X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]];
  return [...X, 0, ...Y, 0, ...Z, 0, T[12], T[13], T[14], 1];
}

/** A 24-bit colour as [r, g, b] in 0 to 1. */
export function rgbOf(color: number): Rgb {
  return [((color >> 16) & 0xff) / 255, ((color >> 8) & 0xff) / 255, (color & 0xff) / 255];
}

function partOf(c: AsmComponent, bodies: readonly Pick<BodyInfo, 'key'>[]): RequestPart {
  const marker = c.part.marker;
  const features = marker == null ? c.part.features : c.part.features.slice(0, marker);
  const table = c.part.appearances ?? {};
  return {
    doc: kernelDoc(features),
    name: c.name,
    names: bodies.map((_, i) => `Body${i + 1}`),
    colors: bodies.map((_, i) => {
      const id = bodyLook(table, bodies, i);
      return id === undefined ? null : rgbOf(appearance(id).color);
    }),
  };
}

/** The request of the assembly: hidden occurrences take no part, nor do components with no visible occurrence. */
export function buildAssemblyRequest(doc: AsmDoc, results: ComponentBodies): AssemblyRequest {
  const visible = doc.occurrences.filter((o) => !o.hidden);
  const parts: RequestPart[] = [];
  const index = new Map<string, number>();
  for (const c of doc.components) {
    if (!visible.some((o) => o.comp === c.id)) continue;
    index.set(c.id, parts.length);
    parts.push(partOf(c, results[c.id] ?? []));
  }
  const insts: RequestInst[] = [];
  const occs: string[] = [];
  for (const o of visible) {
    const part = index.get(o.comp);
    if (part === undefined) continue;
    insts.push({ part, name: o.name, m: transform3x4(rigid(o.T)) });
    occs.push(o.id);
  }
  return { parts, insts, occs };
}
