// Project Geometry: a click on a model edge or face, or on a point or segment of a 3D sketch, brings it into
// the sketch as fixed reference geometry linked to its source, which it follows after each rebuild. What a
// click would take is lit in the 3D view while the pointer is over it, and outlined in the sketch plane.
import type { Sketch3dFeature } from '../../model/types';
import { SketchOps } from '../../sketch/ops';
import type { ModelSrc, SkEntity, V2 } from '../../sketch/types';
import {
  registerSketchTool,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolLit,
  type ToolPoint,
} from './framework';
import { edgeInSketch, edgePoints, edgeSource, faceEdges, toSketch } from './projection';
import { firstStep } from './tools';

export const MSG_NO_MODEL = 'Click a model edge or face to project';
export const MSG_EDGE_END_ON = 'Nothing to project (edge is perpendicular to the sketch?)';
export const MSG_SEGMENT_END_ON = 'Nothing to project (segment is perpendicular to the sketch?)';

const PREVIEW = 0xf5c542;

/** What lies under the cursor, in sketch coordinates, with the item the 3D view lights for it. */
type Under = { lit: ToolLit } & (
  | { kind: 'vertex' | 'seg'; sketch: string; index: number; pts: V2[] }
  | { kind: 'edges'; edges: (ReturnType<typeof edgeInSketch> & { src: ModelSrc })[] }
);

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
  /** What was under the cursor at its last move. */
  private hot: { at: ToolPoint; under: Under | null } | null = null;
  /** The pointer left the view: nothing is lit or outlined until it comes back. */
  private away = false;
  constructor(readonly host: ToolHost) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}

  /** The item lit in the 3D view for what a click would take, or null. */
  hovered(): ToolLit | null {
    return this.hot?.under?.lit ?? null;
  }

  move(at: ToolPoint): void {
    this.away = false;
    this.hot = { at, under: this.under(at) };
    this.host.scene()?.setToolHover(this.hovered());
  }

  leave(): void {
    this.away = true;
    this.hot = null;
    this.host.scene()?.setToolHover(null);
  }

  dispose(): void {
    this.leave();
  }
  prompt(): Prompt {
    return {
      step: firstStep('project'),
      tip: 'The yellow dashed outline shows what you get',
    };
  }

  /** What lies under the cursor: a 3D-sketch point or segment, or model edges; null for nothing. */
  private under(at: ToolPoint): Under | null {
    const scene = this.host.scene();
    const sketchF = this.host.editedSketch();
    if (!scene || !at.client || !sketchF) return null;
    const plane = sketchF.plane;
    const s3 = scene.pickSketch3d(at.client.x, at.client.y);
    const path =
      s3 && this.host.features().find((f): f is Sketch3dFeature => f.id === s3.sketch && f.type === 'sketch3d');
    if (s3 && path) {
      if (s3.vertex !== null) {
        const p = path.points[s3.vertex];
        return p
          ? {
              kind: 'vertex',
              sketch: s3.sketch,
              index: s3.vertex,
              pts: [toSketch(plane, p)],
              lit: { kind: 'vertex', p },
            }
          : null;
      }
      const a = path.points[s3.seg];
      const b = path.points[s3.seg + 1];
      return a && b
        ? {
            kind: 'seg',
            sketch: s3.sketch,
            index: s3.seg,
            pts: [toSketch(plane, a), toSketch(plane, b)],
            lit: { kind: 'segment', a, b },
          }
        : null;
    }
    const hit = scene.pick(at.client.x, at.client.y, { edges: true, faces: true });
    if (!hit || hit.body === undefined || hit.index === undefined || (hit.kind !== 'edge' && hit.kind !== 'face'))
      return null;
    const body = hit.body;
    const meshes = this.host.meshes();
    const ids = hit.kind === 'edge' ? [hit.index] : faceEdges(meshes, body, hit.index);
    const edges = ids
      .map((i) => meshes[body]?.edges[i])
      .filter((f): f is Float32Array => !!f)
      .map((f) => edgePoints(f))
      .filter((pts) => pts.length >= 2)
      .map((pts) => ({ ...edgeInSketch(plane, pts), src: edgeSource(body, pts) }));
    return { kind: 'edges', edges, lit: { kind: hit.kind, body, index: hit.index } };
  }

  click(at: ToolPoint): void {
    const host = this.host;
    const u = this.under(at);
    if (!u) {
      host.toast(MSG_NO_MODEL, 'error');
      return;
    }
    const ops = new SketchOps(host.sketch());
    if (u.kind !== 'edges') {
      const ok = u.kind === 'vertex' ? ops.projectPoint(u.pts[0]) : ops.project(u.pts);
      if (!ok) {
        host.toast(MSG_SEGMENT_END_ON, 'error');
        return;
      }
      const src3 = u.kind === 'vertex' ? { sketch: u.sketch, vertex: u.index } : { sketch: u.sketch, seg: u.index };
      link(ops, (e) =>
        (u.kind === 'vertex' && e.kind === 'point') || (u.kind === 'seg' && e.kind === 'line') ? { ...e, src3 } : e,
      );
      host.commit(ops.clean());
      return;
    }
    let projected = 0;
    for (const e of u.edges) {
      if (!ops.project(e.pts, e.centre, e.radius)) continue;
      projected++;
      link(ops, (x) => {
        if (x.kind === 'point') return { ...x, srcM: { ...e.src, at: 'center' } };
        if (x.kind === 'line' || x.kind === 'circle' || x.kind === 'arc') return { ...x, srcM: e.src };
        return x;
      });
    }
    if (!projected) {
      host.toast(MSG_EDGE_END_ON, 'error');
      return;
    }
    host.commit(ops.clean());
  }

  /** The outline of what a click would bring in, dashed in yellow; a 3D-sketch point as a small cross. */
  preview(at: ToolPoint | null): Preview {
    if (!at || this.away) return {};
    // the redraw after a move reuses that move's pick
    const u = this.hot?.at === at ? this.hot.under : this.under(at);
    if (!u) return {};
    const look = { color: PREVIEW, width: 2.2, dashed: true };
    if (u.kind === 'vertex') {
      const w = 7 * this.host.wpp();
      const [x, y] = u.pts[0];
      return {
        lines: [
          {
            pts: [
              [x - w, y - w],
              [x + w, y + w],
            ],
            ...look,
          },
          {
            pts: [
              [x - w, y + w],
              [x + w, y - w],
            ],
            ...look,
          },
        ],
      };
    }
    if (u.kind === 'edges') return { lines: u.edges.map((e) => ({ pts: e.pts, ...look })) };
    return { lines: [{ pts: u.pts, ...look }] };
  }
}

export function registerProjectTool(): () => void {
  return registerSketchTool('project', (h) => new ProjectTool(h));
}
