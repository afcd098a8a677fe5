// The hooks through which an assembly's drawing takes part: its projection, parts list and balloons,
// sheet clicks and drags, side panel and title-block material. Each is absent for a part.
import type { ReactNode } from 'react';
import type { Panel } from '../environments/ribbon';
import type { ViewLines, ViewRequest } from '../kernel/rebuild';
import type { DrawingSheet, V2 } from '../model/types';
import type { Prim, VLine } from './writers/prims';
import { liveView } from '../environments/registry';

declare module '../environments/registry' {
  interface LiveViews {
    /** The hooks an assembly's drawing plugs into the drawing while it is installed. */
    drawingExtras: DrawingExtras;
  }
}

export interface DrawingExtras {
  /** The views' projection while an assembly is open; null lets the part's projection run. */
  project?: (requests: ViewRequest[]) => Promise<ViewLines[]> | null;
  /** Appends the parts list and balloons after the sheet's own primitives. */
  prims?: (sheet: DrawingSheet, lines: Readonly<Record<string, VLine[]>>, out: Prim[]) => void;
  /** A press on the sheet: true when handled, an item to drag, or null. */
  down?: (
    sheet: DrawingSheet,
    lines: Readonly<Record<string, VLine[]>>,
    at: V2,
  ) => boolean | { id: string; orig: V2 } | null;
  drag?: (id: string, at: V2) => void;
  /** True when the id was one of its items and it deleted it. */
  del?: (id: string) => boolean;
  panel?: () => ReactNode;
  /** Ribbon panels of its own in the drawing's tab. */
  ribbon?: () => Panel[];
  hint?: () => string | null;
  titleMaterial?: () => string | null;
}

const NONE: DrawingExtras = Object.freeze({});

/** The hooks plugged in now; none while nothing plugged its own. */
export function drawingExtras(): DrawingExtras {
  return liveView('drawingExtras') ?? NONE;
}
