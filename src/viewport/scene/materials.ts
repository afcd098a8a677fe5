// Physically based materials of the appearance presets, for the modelling view and for renders.
import { DoubleSide, MeshPhysicalMaterial } from 'three';
import type { Appearance } from '../../model/appearances';

/**
 * The preset as a material. In the modelling view a see-through preset is a faint clear shell (real
 * transmission is left to renders). Faces are pushed back by polygon offset so that edges and highlights
 * drawn on them stay visible.
 */
export function makeMaterial(a: Appearance, realtime = false): MeshPhysicalMaterial {
  const common = { side: DoubleSide, polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1 };
  if (realtime && a.transmission) {
    return new MeshPhysicalMaterial({
      ...common,
      color: a.color,
      metalness: 0,
      roughness: 0.08,
      transparent: true,
      opacity: 0.16,
      depthWrite: false,
      clearcoat: 1,
      clearcoatRoughness: 0.05,
    });
  }
  return new MeshPhysicalMaterial({
    ...common,
    color: a.color,
    metalness: a.metalness,
    roughness: a.roughness,
    clearcoat: a.clearcoat ?? 0,
    clearcoatRoughness: 0.1,
    transmission: a.transmission ?? 0,
    ior: a.ior ?? 1.5,
    thickness: a.transmission ? 2 : 0,
    transparent: !!a.transmission,
  });
}
