// Project Geometry: a click on a model edge or face, or on a point or segment of a 3D sketch, brings it into
// the sketch as fixed reference geometry linked to its source, which it follows after each rebuild.
import { useStore } from '../../model/store';
import type { Sketch3dFeature, SketchFeature } from '../../model/types';
import { SketchOps } from '../../sketch/ops';
import type { SkEntity } from '../../sketch/types';
import { registerSketchTool, type Prompt, type SketchTool, type ToolHost, type ToolPoint } from './framework';
import { edgeInSketch, edgePoints, edgeSource, faceEdges, toSketch } from './projection';

export const MSG_NO_MODEL = 'Click a model edge or face to project';
export const MSG_EDGE_END_ON = 'Nothing to project (edge is perpendicular to the sketch?)';
export const MSG_SEGMENT_END_ON = 'Nothing to project (segment is perpendicular to the sketch?)';

/** Gives each entity the last operation added the link that finds it again. */
function link(ops: SketchOps, f: (e: SkEntity) => SkEntity): void {
  for (const id of ops.added) {
    const at = ops.sk.entities.findIndex((e) => e.id === id);
    if (at >= 0) ops.sk.entities[at] = f(ops.sk.entities[at]);
  }
}

class ProjectTool implements SketchTool {
  readonly id = 'project';
  readonly snaps = false;
  constructor(readonly host: ToolHost) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return {
      step: 'Click a model edge or face, or a 3D sketch point / line, to project it into the sketch',
      tip: 'The yellow dashed outline shows what you get',
    };
  }

  click(at: ToolPoint): void {
    const host = this.host;
    const scene = host.scene();
    const s = useStore.getState();
    const sketchF = s.features.find((f): f is SketchFeature => f.id === s.editSketchId && f.type === 'sketch');
    if (!scene || !at.client || !sketchF) {
      host.toast(MSG_NO_MODEL, 'error');
      return;
    }
    const plane = sketchF.plane;
    const ops = new SketchOps(host.sketch());
    const s3 = scene.pickSketch3d(at.client.x, at.client.y);
    const path = s3 && s.features.find((f): f is Sketch3dFeature => f.id === s3.sketch && f.type === 'sketch3d');
    if (s3 && path) {
      let ok: boolean;
      if (s3.vertex !== null) {
        const p = path.points[s3.vertex];
        ok = !!p && ops.projectPoint(toSketch(plane, p));
        if (ok) link(ops, (e) => (e.kind === 'point' ? { ...e, src3: { sketch: s3.sketch, vertex: s3.vertex! } } : e));
      } else {
        const a = path.points[s3.seg];
        const b = path.points[s3.seg + 1];
        ok = !!a && !!b && ops.project([toSketch(plane, a), toSketch(plane, b)]);
        if (ok) link(ops, (e) => (e.kind === 'line' ? { ...e, src3: { sketch: s3.sketch, seg: s3.seg } } : e));
      }
      if (!ok) host.toast(MSG_SEGMENT_END_ON, 'error');
      else host.commit(ops.clean());
      return;
    }
    const hit = scene.pick(at.client.x, at.client.y, { edges: true, faces: true });
    const meshes = s.meshes;
    if (!hit || hit.body === undefined || hit.index === undefined || (hit.kind !== 'edge' && hit.kind !== 'face')) {
      host.toast(MSG_NO_MODEL, 'error');
      return;
    }
    const body = hit.body;
    const edges = hit.kind === 'edge' ? [hit.index] : faceEdges(meshes, body, hit.index);
    let projected = 0;
    for (const i of edges) {
      const flat = meshes[body]?.edges[i];
      if (!flat) continue;
      const pts = edgePoints(flat);
      if (pts.length < 2) continue;
      const e = edgeInSketch(plane, pts);
      const src = edgeSource(body, pts);
      if (!ops.project(e.pts, e.centre, e.radius)) continue;
      projected++;
      link(ops, (x) => {
        if (x.kind === 'point') return { ...x, srcM: { ...src, at: 'center' } };
        if (x.kind === 'line' || x.kind === 'circle' || x.kind === 'arc') return { ...x, srcM: src };
        return x;
      });
    }
    if (!projected) {
      host.toast(MSG_EDGE_END_ON, 'error');
      return;
    }
    host.commit(ops.clean());
  }
}

export function registerProjectTool(): () => void {
  return registerSketchTool('project', (h) => new ProjectTool(h));
}
