// Views that follow the assembly: a changed parts list redraws the sheet at once, a changed picture
// re-projects the views 300 ms after the last change, one projection at a time.
import { drawingActions, useDrawing } from '../../drawing/store';
import { useStore } from '../../model/store';
import { useAsm } from '../store/core';
import { hashText } from '../types/file';
import type { AsmDoc } from '../types/records';
import { bomRows } from '../ui/bom';
import { listSignature } from './sheetItems';

/** What the views show: the shown occurrences where they are, and every component's features. */
export function pictureSignature(doc: AsmDoc): string {
  const occs = doc.occurrences
    .filter((o) => !o.hidden)
    .map((o) => `${o.id}:${o.comp}:${o.T.map((v) => v.toFixed(5)).join(',')}`)
    .join(';');
  const comps = doc.components
    .map((c) => `${c.id}:${hashText(JSON.stringify(c.part.features))}:${c.part.marker ?? ''}`)
    .join(';');
  return hashText(`${occs}|${comps}`);
}

export const FOLLOW_DELAY_MS = 300;

/** The state of following; one per plugged drawing, started by the first use of a hook. */
export class Follower {
  private projected: string | null = null;
  private listed: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  private again = false;
  private offs: (() => void)[] = [];

  constructor(private readonly inDrawing: () => boolean) {}

  /** Starts watching the stores, once. */
  start(): void {
    if (this.offs.length) return;
    this.offs.push(
      useAsm.subscribe(() => this.update()),
      useStore.subscribe((s, was) => {
        if (s.env !== was.env || s.units !== was.units) this.update();
      }),
    );
  }

  stop(): void {
    for (const off of this.offs) off();
    this.offs = [];
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  /** A projection of every model view of the sheet is asked for the assembly as it is now. */
  projecting(views: number): void {
    const d = useDrawing.getState();
    const sheet = d.sheets[d.active];
    const doc = useAsm.getState().doc;
    if (sheet && doc && views >= sheet.views.filter((v) => v.kind !== 'flat').length)
      this.projected = pictureSignature(doc);
  }

  private update(): void {
    const a = useAsm.getState();
    const d = useDrawing.getState();
    const sheet = d.sheets[d.active];
    if (!this.inDrawing() || !a.doc || !sheet) return;
    const list = listSignature(bomRows(a.doc, a.results));
    if (list !== this.listed) {
      this.listed = list;
      drawingActions.redrawLines();
    }
    if (sheet.views.some((v) => v.kind !== 'flat') && pictureSignature(a.doc) !== this.projected) this.schedule();
  }

  private schedule(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.run();
    }, FOLLOW_DELAY_MS);
  }

  private async run(): Promise<void> {
    if (this.running) {
      this.again = true;
      return;
    }
    const doc = useAsm.getState().doc;
    if (!this.inDrawing() || !doc || pictureSignature(doc) === this.projected) return;
    this.running = true;
    try {
      await drawingActions.refresh();
    } finally {
      this.running = false;
      if (this.again) {
        this.again = false;
        this.schedule();
      }
    }
  }
}
