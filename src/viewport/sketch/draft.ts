// A tool's working copy of the open sketch: new points, entities and constraints with fresh ids, and the
// resolved point of a click.
import type { ConstraintKind, SkConstraint, SkEntity, SketchData, V2 } from '../../sketch/types';
import { newId } from '../../sketch/ids';
import type { Draft, DistributiveOmit, MEdge, ToolPoint } from './framework';
import { resolvePoint } from './snaps';
import { pos } from './hits';

export class SketchDraft implements Draft {
  readonly sk: SketchData;
  readonly created: string[] = [];

  constructor(
    sketch: SketchData,
    private readonly edges: readonly MEdge[] = [],
    private readonly tol = 1,
    private readonly ids: (prefix: string) => string = newId,
  ) {
    this.sk = structuredClone(sketch);
  }

  id(prefix: string): string {
    return this.ids(prefix);
  }

  point(at: ToolPoint): string {
    return resolvePoint(this, at, this.edges, this.tol);
  }

  addPoint(p: V2, fixed = false): string {
    const id = this.ids('p');
    this.sk.points.push(fixed ? { id, x: p[0], y: p[1], fixed: true } : { id, x: p[0], y: p[1] });
    return id;
  }

  add(e: DistributiveOmit<SkEntity, 'id'>, prefix: string): string {
    const id = this.ids(prefix);
    this.sk.entities.push({ ...e, id } as SkEntity);
    this.created.push(id);
    return id;
  }

  con(
    kind: ConstraintKind,
    refs: string[],
    extra: Partial<Omit<SkConstraint, 'id' | 'kind' | 'refs'>> = {},
    prefix = 'c',
  ): string {
    const id = this.ids(prefix);
    this.sk.constraints.push({ id, kind, refs, ...extra });
    return id;
  }

  P(id: string): V2 {
    return pos(this.sk, id);
  }
}
