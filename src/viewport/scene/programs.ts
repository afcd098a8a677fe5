// The view's compiled programs, kept for the life of the renderer. three.js deletes a program as soon as the
// last material using it is disposed; a drawing that replaces its objects (a highlight, an overlay, a body
// moved by a drag) would then compile and link the same program again on its next frame, which costs from
// milliseconds to seconds in software GL. Kept, a new material of the same kind finds its program ready.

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
