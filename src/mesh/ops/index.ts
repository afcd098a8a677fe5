// The geometry of the mesh environment, without user interface: every function takes a mesh and returns
// a new one or a result record.
export { bbox, center, compact, flip, meshOf, meshStats, transform, type Mesh } from './mesh';
export { weld, removeSmallParts, repair } from './repair';
export { fillHoles, fillHolesMessage, fillHolesReport, holeCount, type FillReport, type OpenKind } from './boundary';
export { mendTopology, touchingParts, touchingPartsMessage, type MendReport, type TouchingParts } from './mend';
export { smooth } from './smooth';
export { decimate } from './decimate';
export { planeCut, section, simplify2 } from './cut';
export { curvesOnward, eigenSymmetric3, fitCylinder, fitPlane, growRegion } from './fit';
export { toStl } from './stl';
export { CREASE_DEG, creasedNormals, OFF_THREAD_TRIANGLES, type ShadedMesh, type ShadingOf } from './normals';
