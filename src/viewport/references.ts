// Reference geometry (work axes, points, coordinate systems, 3D sketches, cosmetic threads), the markers of
// points being picked, and the measure marks: what the view draws of them.
import {
  BufferGeometry,
  CanvasTexture,
  ConeGeometry,
  Float32BufferAttribute,
  Group,
  Mesh,
  MeshBasicMaterial,
  Points,
  PointsMaterial,
  Quaternion,
  Vector3,
  type Texture,
} from 'three';
import type { V3 } from '../model/types';
import { viewColors } from './colors';
import { polylineSegments, type LineMaker } from './fatLines';
import { axisSegment, refScale, threadHelix, ucsAxes, type RefItem } from './geom/refShapes';
import type { Box3 } from './geom/camera';
import { arrow } from './viewCube';

let dotTexture: Texture | null = null;

/** A round dot (an alpha disc), so that points are drawn as circles, not squares. */
function disc(): Texture {
  if (dotTexture) return dotTexture;
  const c = document.createElement('canvas');
  c.width = c.height = 64;
  const g = c.getContext('2d')!;
  g.fillStyle = '#ffffff';
  g.beginPath();
  g.arc(32, 32, 30, 0, Math.PI * 2);
  g.fill();
  dotTexture = new CanvasTexture(c);
  return dotTexture;
}

/** Dots of a fixed pixel size; not depth-tested unless asked. */
export function dots(points: readonly V3[], color: number, px: number, depthTest = false): Points {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(points.flat(), 3));
  const p = new Points(
    g,
    new PointsMaterial({
      color,
      size: px,
      sizeAttenuation: false,
      map: disc(),
      alphaTest: 0.5,
      transparent: true,
      depthTest,
      depthWrite: false,
      toneMapped: false,
    }),
  );
  p.raycast = () => {};
  return p;
}

const flat = (pts: readonly V3[]): number[] => pts.flat();

/** What `drawRefs` found pickable: 3D sketch polylines and work axis segments. */
export interface RefPickables {
  refPolys: { id: string; pts: V3[] }[];
  refAxes: { id: string; origin: V3; dir: V3; a: V3; b: V3 }[];
}

/** Draws the reference items into a group (already emptied); returns the pickable ones. */
export function drawRefs(group: Group, items: readonly RefItem[], box: Box3, lines: LineMaker): RefPickables {
  const out: RefPickables = { refPolys: [], refAxes: [] };
  const { size, mid } = refScale(box);
  for (const it of items) {
    const color = it.sel ? viewColors.select : viewColors.work;
    switch (it.kind) {
      case 'axis': {
        if (!it.d) break;
        const { a, b } = axisSegment(it.o, it.d, size, mid);
        group.add(lines.fatLines([...a, ...b], lines.lineMat(color, 2, { dashed: true })));
        if (it.id) out.refAxes.push({ id: it.id, origin: [...it.o], dir: [...it.d], a, b });
        break;
      }
      case 'point':
        group.add(dots([it.o], color, 10));
        break;
      case 'ucs': {
        if (!it.d || !it.d2) break;
        const L = size * 0.25;
        for (const ax of ucsAxes(it.d, it.d2)) {
          const a = arrow(ax.dir, ax.color, L, 0.18 * L, 0.1 * L);
          a.position.set(...it.o);
          group.add(a);
        }
        break;
      }
      case 'poly': {
        const pts = it.pts ?? [];
        if (pts.length >= 2) {
          const l = lines.fatLines(
            polylineSegments(flat(pts)),
            lines.lineMat(it.sel ? viewColors.select : viewColors.sketch, 2.2, { depthTest: false }),
          );
          l.renderOrder = 8;
          group.add(l);
        }
        if (pts.length) {
          const d = dots(pts, viewColors.sketch, 7);
          d.renderOrder = 8;
          group.add(d);
        }
        if (it.id && pts.length >= 2) out.refPolys.push({ id: it.id, pts: pts.map((p) => [...p] as V3) });
        break;
      }
      case 'thread': {
        if (!it.d || !(it.r! > 0) || !(it.len! > 0)) break;
        const helix = threadHelix(it.o, it.d, it.r!, it.len!);
        if (helix.length >= 2)
          group.add(
            lines.fatLines(
              polylineSegments(flat(helix)),
              lines.lineMat(it.sel ? viewColors.select : 0xf5c542, 1, { opacity: 0.55 }),
            ),
          );
        break;
      }
    }
  }
  return out;
}

/** A cone at a point, pointing along a direction, of a height and radius (12 sides), drawn over everything. */
export function cone(at: V3, dir: V3, h: number, r: number, color: number): Mesh {
  const g = new ConeGeometry(r, h, 12);
  g.translate(0, -h / 2, 0);
  const m = new Mesh(g, new MeshBasicMaterial({ color, depthTest: false, toneMapped: false }));
  m.quaternion.copy(new Quaternion().setFromUnitVectors(new Vector3(0, 1, 0), new Vector3(...dir).normalize()));
  m.position.set(...at);
  return m;
}

/** The markers of points being picked, a dimension (a plane's offset) and a rubber line, drawn last. */
export function drawMarkers(
  group: Group,
  points: readonly { p: V3; color: number }[],
  dim: { a: V3; b: V3 } | null | undefined,
  rubber: { a: V3; b: V3 } | null | undefined,
  worldPerPixel: number,
  lines: LineMaker,
): void {
  for (const { p, color } of points) group.add(dots([p], color, 11));
  if (dim) {
    group.add(lines.fatLines([...dim.a, ...dim.b], lines.lineMat(viewColors.work, 2)));
    const d = new Vector3(...dim.b).sub(new Vector3(...dim.a));
    const L = d.length();
    if (L > 1e-6) {
      const h = Math.min(14 * worldPerPixel, L / 3);
      const u: V3 = [d.x / L, d.y / L, d.z / L];
      group.add(
        cone(dim.b, u, h, 0.35 * h, viewColors.work),
        cone(dim.a, [-u[0], -u[1], -u[2]], h, 0.35 * h, viewColors.work),
      );
    }
  }
  if (rubber)
    group.add(
      lines.fatLines(
        [...rubber.a, ...rubber.b],
        lines.lineMat(viewColors.select, 2, { dashed: true, depthTest: false }),
      ),
    );
  group.traverse((o) => (o.renderOrder = 10));
}

/** The measure marks: the points, and with exactly two a dashed line between them. */
export function drawMeasure(group: Group, points: readonly V3[], lines: LineMaker): void {
  if (!points.length) return;
  const d = dots(points, viewColors.measure, 9);
  d.renderOrder = 20;
  group.add(d);
  if (points.length === 2) {
    const l = lines.fatLines(
      [...points[0], ...points[1]],
      lines.lineMat(viewColors.measure, 2.5, { dashed: true, depthTest: false }),
    );
    l.renderOrder = 20;
    group.add(l);
  }
}
