// The form limit-surface preview: the core's bicubic patches of a cage, their mesh, and the live preview of a drag.
export { ek, ekVerts } from './key';
export { LivePreview } from './live';
export { cagePatches, patchRuns } from './patches';
export { subdivideOnce } from './subdivide';
export { previewRes, smoothSeams, tessellate, tessellateRuns } from './tessellate';
export { Topo, type VKind } from './topo';
export type { CageData, PatchRuns, Patches, Tess, V3 } from './types';
