// The form limit-surface preview: the core's bicubic patches of a cage, their mesh, and the live preview of a drag.
export { ek, ekVerts } from './key';
export { LivePreview } from './live';
export { cagePatches } from './patches';
export { subdivideOnce } from './subdivide';
export { previewRes, smoothSeams, tessellate } from './tessellate';
export { Topo, type VKind } from './topo';
export type { CageData, Patches, Tess, V3 } from './types';
