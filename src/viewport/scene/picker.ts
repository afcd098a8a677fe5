// What lies under the pointer in the 3D view: it gathers the candidates (faces, edges, regions, planes,
// sketch curves, 3D sketches, work axes, scans, handles) from the layers, and the pure pick rules in ../geom
// choose among them. Screen positions passed in are client coordinates of pointer events.
import { Raycaster, type Ray } from 'three';
import type { V3 } from '../../model/types';
import type { BodyObj } from '../bodies';
import {
  GIZMO_AXES,
  GIZMO_PLANES,
  ARROW_PX,
  GIZMO_PX,
  gizmoAxisMove,
  gizmoPlaneMove,
  pickArrowAt,
  pickGizmoAt,
  type GizmoAxis,
  type GizmoHandle,
  type GizmoPlane,
} from '../geom/handles';
import { choosePick, edgeReach, type Hit, type PickCandidates, type PickFlags } from '../geom/pickRules';
import { edgeEnds, nearestCorner, pickAxes, pickPolylines, pickSketchCurves } from '../geom/screenPick';
import { edgeRefPoint } from '../geom/segments';
import { planeFills } from '../planes';
import { rayScans } from '../scans';
import type { BodyLayer } from './bodyLayer';
import type { CameraRig } from './cameraRig';
import type { OverlayLayer } from './overlayLayer';
import { v3, vec } from './vectors';

type FaceHit = { b: BodyObj; i: number; tri: number; distance: number; point: V3 };

export class Picker {
  private readonly raycaster = new Raycaster();

  constructor(
    private readonly camera: CameraRig,
    private readonly bodies: BodyLayer,
    private readonly overlays: OverlayLayer,
  ) {}

  /** What lies under a client point, by the pick rules and flags; null when nothing. */
  pick(x: number, y: number, flags: PickFlags): Hit | null {
    const ray = this.camera.ray(x, y);
    const tol = this.camera.worldPerPixel() * 6;
    return choosePick(flags, this.candidates(ray, flags, tol, x, y), tol);
  }

  /** Bodies whose faces can be hit: the pick bodies while a command previews, else the drawn visible faces. */
  private faceBodies(): { b: BodyObj; i: number }[] {
    const layer = this.bodies;
    if (!layer.previewing && layer.wireframe) return [];
    return layer.pickBodies.map((b, i) => ({ b, i })).filter(({ i }) => !layer.isHidden(i));
  }

  private nearestFace(ray: Ray): FaceHit | null {
    let best: FaceHit | null = null;
    for (const { b, i } of this.faceBodies()) {
      const h = b.rayFace(ray);
      if (h && (!best || h.distance < best.distance)) best = { b, i, ...h };
    }
    return best;
  }

  /** Gathers what lies under the pointer for the pick rules, each kind only when its flag asks. */
  private candidates(ray: Ray, flags: PickFlags, tol: number, x: number, y: number): PickCandidates {
    const c: PickCandidates = {};
    if (flags.sketch3d) {
      const h = this.pickSketch3d(x, y);
      if (h)
        c.sketch3d = {
          kind: 'sketch3d',
          sketch: h.sketch,
          index: h.seg,
          point: h.point,
          label: h.vertex != null ? `vertex:${h.vertex}` : undefined,
        };
    }
    if (flags.workAxes) {
      const h = this.pickRefAxis(x, y, flags.skipWork);
      if (h) c.workAxis = { kind: 'workAxis', sketch: h.id, point: h.point, axis: { origin: h.origin, dir: h.dir } };
    }
    if (flags.axes) {
      const l = this.camera.local(x, y);
      const depth = (p: V3) => vec(p).sub(ray.origin).dot(ray.direction);
      const h = pickSketchCurves(l.x, l.y, this.overlays.sketchLayer.pickCurves, (p) => this.camera.toScreen(p), depth);
      c.sketchLine = h && {
        distance: h.distance,
        hit: { kind: 'sketchLine', sketch: h.sketch, geom: h.geom, point: h.point },
      };
    }
    if (flags.faces || flags.edges) {
      const f = this.nearestFace(ray);
      if (f) {
        const face = f.b.data.triFace[f.tri];
        const info = f.b.data.faces[face];
        c.face = {
          distance: f.distance,
          hit: {
            kind: 'face',
            body: f.i,
            index: face,
            point: f.point,
            normal: info?.type === 'plane' ? [...info.dir] : undefined,
            label: info?.type ?? 'other',
          },
        };
      }
    }
    if (flags.edges) {
      const reach = edgeReach(c.face, tol);
      let best: { i: number; edge: number; distance: number } | null = null;
      const pickBodies = this.bodies.pickBodies;
      pickBodies.forEach((b, i) => {
        if (this.bodies.isHidden(i)) return;
        const h = b.rayEdge(ray, tol, reach);
        if (h && (!best || h.distance < best.distance)) best = { i, edge: h.edge, distance: h.distance };
      });
      const e = best as { i: number; edge: number; distance: number } | null;
      if (e) {
        const poly = pickBodies[e.i].data.edges[e.edge];
        c.edge = {
          distance: e.distance,
          hit: { kind: 'edge', body: e.i, index: e.edge, point: edgeRefPoint(poly), label: 'edge' },
        };
      }
    }
    if (flags.regions) {
      this.raycaster.ray.copy(ray);
      c.regions = this.raycaster.intersectObjects(this.overlays.sketchLayer.regionFills(), false).map((h) => ({
        distance: h.distance,
        sketch: h.object.userData.sketch as string,
        area: h.object.userData.area as number,
        hit: {
          kind: 'region' as const,
          sketch: h.object.userData.sketch as string,
          index: h.object.userData.region as number,
          point: v3(h.point),
        },
      }));
    }
    if (flags.planes) {
      const o = this.overlays;
      const fills = [...(o.planesG.visible ? o.originFills : []), ...(o.workG.visible ? planeFills(o.workG) : [])];
      this.raycaster.ray.copy(ray);
      c.planes = this.raycaster.intersectObjects(fills, false).map((h) => {
        const d = h.object.userData;
        return {
          distance: h.distance,
          origin: !d.work,
          hit: { kind: 'plane' as const, plane: d.plane, label: d.name, point: v3(h.point), work: d.work },
        };
      });
    }
    return c;
  }

  /** The 3D sketch point or segment under a client point (tolerance in px). */
  pickSketch3d(
    x: number,
    y: number,
    tol = 8,
  ): { sketch: string; seg: number; vertex: number | null; point: V3 } | null {
    const l = this.camera.local(x, y);
    return pickPolylines(l.x, l.y, this.overlays.refPolys, (p) => this.camera.toScreen(p), tol);
  }

  /** The drawn work axis under a client point, except the skipped one. */
  pickRefAxis(
    x: number,
    y: number,
    skip?: string | null,
    tol = 7,
  ): { id: string; origin: V3; dir: V3; point: V3 } | null {
    const l = this.camera.local(x, y);
    return pickAxes(l.x, l.y, this.overlays.refAxes, (p) => this.camera.toScreen(p), skip, tol);
  }

  /** The point of a work plane under a client point, unless a visible body's face lies in front of it. */
  pickWorkPlane(x: number, y: number, id: string): V3 | null {
    const fills = planeFills(this.overlays.workG).filter((f) => f.userData.work === id);
    const ray = this.camera.ray(x, y);
    this.raycaster.ray.copy(ray);
    const h = this.raycaster.intersectObjects(fills, false)[0];
    if (!h) return null;
    let front = false;
    this.bodies.list.forEach((b, i) => {
      if (front || this.bodies.isHidden(i) || !b.mesh.visible) return;
      const f = b.rayFace(ray);
      if (f && f.distance < h.distance - 1e-6) front = true;
    });
    return front ? null : v3(h.point);
  }

  /**
   * The nearest corner on screen within a radius that is in plain sight: ends of edges of the drawn bodies
   * whose faces are visible, and the extra points.
   */
  snapVertex(x: number, y: number, extra: readonly V3[] = [], radius = 14): V3 | null {
    const cands: V3[] = [...extra];
    if (!this.bodies.wireframe)
      this.bodies.list.forEach((b, i) => {
        if (!this.bodies.isHidden(i)) cands.push(...edgeEnds(b.data.edges));
      });
    const wpp = this.camera.worldPerPixel();
    const l = this.camera.local(x, y);
    return nearestCorner(
      l.x,
      l.y,
      cands,
      (p) => this.camera.toScreen(p),
      radius,
      (p) => this.inSight(p, wpp),
    );
  }

  /** True when no face lies in front of a point along the ray through its screen position. */
  private inSight(p: V3, wpp: number): boolean {
    const s = this.camera.toScreen(p);
    const corner = this.camera.local(0, 0); // minus the host's client position
    const ray = this.camera.ray(s.x - corner.x, s.y - corner.y);
    const along = vec(p).sub(ray.origin).dot(ray.direction);
    const f = this.nearestFace(ray);
    return !f || f.distance >= along - Math.max(1e-3, 2 * wpp);
  }

  /** The scan mesh triangle under a client point. */
  pickMesh(x: number, y: number): { id: string; tri: number; point: V3 } | null {
    const g = this.overlays.meshesG;
    return g ? rayScans(g, this.camera.ray(x, y)) : null;
  }

  /** The gizmo handle under a client point. */
  pickGizmo(x: number, y: number): GizmoHandle | null {
    const at = this.overlays.gizmoAt;
    if (!at) return null;
    const l = this.camera.local(x, y);
    return pickGizmoAt(l.x, l.y, at, GIZMO_PX * this.camera.worldPerPixel(), (p) => this.camera.toScreen(p));
  }

  /** Where a drag of a handle from the press to the current client point moves the point p0. */
  gizmoMove(handle: GizmoHandle, p0: V3, down: { x: number; y: number }, cur: { x: number; y: number }, step = 1): V3 {
    const rig = this.camera;
    if (handle in GIZMO_AXES) {
      const axis = GIZMO_AXES[handle as GizmoAxis].dir;
      const t0 = rig.rayParam(down.x, down.y, p0, axis);
      const t1 = rig.rayParam(cur.x, cur.y, p0, axis);
      return gizmoAxisMove(p0, handle as GizmoAxis, t0, t1, step);
    }
    const n = GIZMO_PLANES[handle as GizmoPlane].normal;
    const from = rig.rayPlane(down.x, down.y, p0, n);
    return gizmoPlaneMove(p0, handle as GizmoPlane, from, rig.rayPlane(cur.x, cur.y, p0, n), step);
  }

  /** True when the value arrow is under a client point. */
  pickValueArrow(x: number, y: number): boolean {
    const a = this.overlays.arrow;
    if (!a) return false;
    const l = this.camera.local(x, y);
    return pickArrowAt(l.x, l.y, a.at, a.dir, ARROW_PX * this.camera.worldPerPixel(), (p) => this.camera.toScreen(p));
  }
}
