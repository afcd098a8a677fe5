// The mesh bodies' key of the part file: "meshes" decoded. Bodies that do not decode are left out of an
// opened part rather than refusing it.
import type { FileShare, OpenedFile } from '../environments/registry';
import { decodeMeshes } from './codec';

/** The mesh bodies of an opened part file; none, and why, when they do not decode. */
export function readMeshKeys(file: OpenedFile): FileShare {
  try {
    return { keys: { meshes: decodeMeshes(file.meshes) } };
  } catch (error) {
    return { keys: { meshes: [] }, leftOut: { what: 'its mesh bodies', error } };
  }
}

/** The same reader under the name by which the page's file reader finds every environment's (off its thread). */
export const readFileKeys = readMeshKeys;
