// What a drawing in a three.js group shows, as plain data for tests comparing two drawings.
import { Points, type Group, type InterleavedBufferAttribute, type Material } from 'three';
import type { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import type { LineSegments2 } from 'three/addons/lines/LineSegments2.js';

/** A material's look: colour, width, dashes and opacity. */
function look(m: Material | Material[]) {
  const one = m as LineMaterial;
  return {
    color: one.color?.getHex(),
    width: one.linewidth,
    dashed: one.dashed,
    opacity: one.opacity,
    size: (m as unknown as { size?: number }).size,
  };
}

/** Each object's kind, its positions, look and, for dashed lines, its dash lengths; for points their colours. */
export function picture(group: Group) {
  const out: unknown[] = [];
  group.traverse((o) => {
    const line = o as LineSegments2;
    if (line.isLineSegments2) {
      const at = line.geometry.attributes;
      out.push({
        segs: Array.from((at.instanceStart as InterleavedBufferAttribute).data.array),
        dashes: at.instanceDistanceStart
          ? Array.from((at.instanceDistanceStart as InterleavedBufferAttribute).data.array)
          : null,
        sphere: line.geometry.boundingSphere?.radius,
        user: line.userData,
        look: look(line.material),
        order: line.renderOrder,
      });
    } else if (o instanceof Points) {
      o.geometry.computeBoundingSphere();
      const color = o.geometry.getAttribute('color');
      out.push({
        points: Array.from(o.geometry.getAttribute('position').array),
        colors: color ? Array.from(color.array) : null,
        r: o.geometry.boundingSphere!.radius,
        look: look(o.material),
        order: o.renderOrder,
      });
    }
  });
  return out;
}

/** Every object of a group, the group first. */
export const objects = (group: Group) => {
  const all: unknown[] = [];
  group.traverse((o) => all.push(o));
  return all;
};
