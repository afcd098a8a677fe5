// The kernel document: the feature list as the core reads it, with the mesh data of Mesh to Solid.
import type { Feature } from '../model/types';
import { liveView } from '../environments/registry';

/** A triangle mesh handed to the core for Mesh to Solid. */
export interface MeshData {
  id: string;
  positions: number[];
  indices: number[];
}

/** The document's meshes as Mesh to Solid reads them (published by the mesh environment). */
export interface MeshSource {
  /** Those of these ids that the document holds, as the core reads them. */
  data(ids: string[]): MeshData[];
  /** A text that changes whenever one of these meshes arrives, changes or goes. */
  version(ids: string[]): string;
}

declare module '../environments/registry' {
  interface LiveViews {
    meshes: MeshSource;
  }
}

/** A feature the core cannot read yet: a flange still waiting for its edge or rails. */
function incomplete(f: Feature): boolean {
  if (f.type === 'smFlange') return f.edge == null;
  if (f.type === 'smLoft') return !f.path?.sketch || !f.path2?.sketch;
  return false;
}

/** Of the editable sketch the core reads only the model links of projected geometry. */
function forKernel(f: Feature): Feature {
  if (f.type !== 'sketch') return f;
  const { sketch, ...rest } = f;
  const entities = (sketch?.entities ?? []).flatMap((e) => ('srcM' in e && e.srcM ? [{ srcM: e.srcM }] : []));
  return (entities.length ? { ...rest, sketch: { entities } } : rest) as unknown as Feature;
}

/** The meshes the core reads: those of the unsuppressed Mesh to Solid features. */
function meshIds(features: Feature[]): string[] {
  return features.flatMap((f) => (f.type === 'meshSolid' && !f.suppressed ? [f.mesh] : []));
}

/** The meshes' share of the kernel document, or what reading it threw. */
function readMeshes<T>(features: Feature[], read: (source: MeshSource, ids: string[]) => T, none: T): T {
  const ids = meshIds(features);
  const source = liveView('meshes');
  if (!ids.length || !source) return none;
  try {
    return read(source, ids);
  } catch {
    return none;
  }
}

/** A feature as the kernel document sends it, and where its text stands in the document. */
export interface SentFeature {
  feature: Feature;
  /** The offset of its opening brace, and the offset just after its closing brace, in the document's text. */
  from: number;
  to: number;
}

/** The kernel document: its text on one line, and the place of each feature in it. */
export interface KernelDocument {
  text: string;
  features: SentFeature[];
}

const FEATURES_START = '{"features":[';

/**
 * The kernel document of a feature list, written feature by feature so that each feature's place in the
 * text is known (the text is the same as the whole record written at once); never fails.
 */
export function kernelDocument(features: Feature[]): KernelDocument {
  const sent = features.filter((f) => !incomplete(f)).map(forKernel);
  const meshes = readMeshes(features, (source, ids) => source.data(ids), [] as MeshData[]);
  const texts = sent.map((f) => JSON.stringify(f));
  let at = FEATURES_START.length;
  const placed = texts.map((t, i) => {
    const from = at;
    at += t.length + 1;
    return { feature: sent[i], from, to: from + t.length };
  });
  return { text: `${FEATURES_START}${texts.join(',')}],"meshes":${JSON.stringify(meshes)}}`, features: placed };
}

/** The kernel document's JSON text on one line; never fails. */
export function kernelDoc(features: Feature[]): string {
  return kernelDocument(features).text;
}

/**
 * A text that changes whenever the meshes the kernel document of these features would hold change: one
 * arrives (its document is put back or opened), is edited or goes. Empty when the features read none.
 */
export function meshesVersion(features: Feature[]): string {
  return readMeshes(features, (source, ids) => source.version(ids), meshIds(features).length ? 'none' : '');
}
