// The view's compiled programs, kept for the life of the renderer and their links read ahead of a draw. three.js deletes a program as soon as the
// last material using it is disposed; a drawing that replaces its objects (a highlight, an overlay, a body
// moved by a drag) would then compile and link the same program again on its next frame, which costs from
// milliseconds to seconds in software GL. Kept, a new material of the same kind finds its program ready.
import type { Mesh, Object3D, WebGLProgram, WebGLRenderer } from 'three';

/** What the keeper reads of a three.js program (the renderer's `info.programs` entries). */
export interface KeptProgram {
  usedTimes: number;
}

export class ProgramKeeper {
  private readonly kept = new WeakSet<KeptProgram>();

  /** Holds one use of every program not held yet, so that disposing materials never deletes it. */
  keep(programs: readonly KeptProgram[] | undefined): void {
    if (!programs) return;
    for (const p of programs) {
      if (this.kept.has(p)) continue;
      this.kept.add(p);
      p.usedTimes++;
    }
  }
}

/**
 * Reads the outcome of the links of the programs the objects' materials were compiled to. three.js reads it on
 * a program's first draw, and the page waits there for the graphics to get to it and finish the link (with
 * software GL, behind a frame of seconds); read right after the graphics said they are done, it costs nothing.
 */
export function readLinks(renderer: WebGLRenderer, objects: readonly Object3D[]): void {
  for (const root of objects)
    root.traverse((o) => {
      const material = (o as Mesh).material;
      for (const m of Array.isArray(material) ? material : material ? [material] : []) {
        const made = renderer.properties.get(m) as { currentProgram?: WebGLProgram } | undefined;
        made?.currentProgram?.getUniforms();
      }
    });
}
