// A small builder for sketch records: benchmarks, tests and scripted geometry.
import type { ConstraintKind, SkConstraint, SkEntity, SketchData } from "./types";
import { emptySketch } from "./types";

/** An entity without its id. */
export type EntityInit = SkEntity extends infer E ? (E extends SkEntity ? Omit<E, "id"> : never) : never;

export class SketchBuilder {
  readonly sk: SketchData = emptySketch();
  private n = 0;

  private id(prefix: string): string {
    return `${prefix}${this.n++}`;
  }

  point(x: number, y: number, fixed = false): string {
    const id = this.id("p");
    this.sk.points.push(fixed ? { id, x, y, fixed } : { id, x, y });
    return id;
  }

  add(e: EntityInit, prefix = "e"): string {
    const id = this.id(prefix);
    this.sk.entities.push({ ...e, id } as SkEntity);
    return id;
  }

  line(p1: string, p2: string, construction = false): string {
    return this.add({ kind: "line", p1, p2, ...(construction ? { construction } : {}) }, "l");
  }

  circle(c: string, r: number): string {
    return this.add({ kind: "circle", c, r }, "ci");
  }

  arc(c: string, p1: string, p2: string): string {
    return this.add({ kind: "arc", c, p1, p2 }, "a");
  }

  con(kind: ConstraintKind, refs: string[], extra: Partial<SkConstraint> = {}): string {
    const id = this.id("c");
    this.sk.constraints.push({ id, kind, refs, ...extra });
    return id;
  }

  /** An axis-aligned rectangle of four lines with horizontal and vertical constraints; returns corner ids and line ids. */
  rect(x: number, y: number, w: number, h: number): { p: string[]; l: string[] } {
    const p = [this.point(x, y), this.point(x + w, y), this.point(x + w, y + h), this.point(x, y + h)];
    const l = p.map((a, i) => this.line(a, p[(i + 1) % 4]));
    this.con("horizontal", [l[0]]);
    this.con("vertical", [l[1]]);
    this.con("horizontal", [l[2]]);
    this.con("vertical", [l[3]]);
    return { p, l };
  }
}
