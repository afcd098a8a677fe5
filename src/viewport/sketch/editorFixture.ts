// A sketch editor without a screen for tests: a fresh part store with an open sketch on the XY plane, the
// editor's logic on a surface whose pixel is 1/8 mm (so the hit tolerance is 1 mm), and helpers that
// click, press, drag and type in sketch coordinates.
import { useStore } from '../../model/store';
import { initialState } from '../../model/store';
import type { SketchData, V2 } from '../../sketch/types';
import type { AskField, AskModes, AskSubmit, MEdge } from './framework';
import { EditorCore, type EditorSurface, type PointerIn } from './core';
import { registerCreationTools } from './create';
import { SketchBuilder } from '../../sketch/builder';
import type { SketchToolId } from './tools';

export interface OpenBox {
  at: V2;
  fields: AskField[];
  submit: AskSubmit;
  modes?: AskModes;
  /** The text the last Enter showed in the box. */
  error?: string;
}

export class TestSurface implements EditorSurface {
  box: OpenBox | null = null;
  edges: MEdge[] = [];
  grid = 1;
  constructor(public pixel = 1 / 8) {}
  wpp(): number {
    return this.pixel;
  }
  gridStep(): number {
    return this.grid;
  }
  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void {
    this.box = { at, fields, submit, modes };
  }
  closeAsk(): void {
    this.box = null;
  }
  asking(): boolean {
    return this.box != null;
  }
  modelEdges(): MEdge[] {
    return this.edges;
  }
  view() {
    return null;
  }
  redraw(): void {}
  /** Presses Enter in the open value box with these texts; true when the box closed. */
  answer(values: string[], mode?: 'aligned' | 'h' | 'v'): boolean {
    const b = this.box;
    if (!b) throw new Error('no value box is open');
    const ok = b.submit(values, mode);
    if (typeof ok === 'string') b.error = ok;
    else if (ok) {
      if (this.box === b) this.box = null;
      return true;
    }
    return false;
  }
}

type Mods = { shift?: boolean; ctrl?: boolean; alt?: boolean };

export interface TestEditor {
  core: EditorCore;
  surface: TestSurface;
  sketch(): SketchData;
  tool(id: SketchToolId): void;
  move(x: number, y: number, mods?: Mods): void;
  click(x: number, y: number, mods?: Mods): void;
  /** Press, move and release elsewhere with the left button (not a click). */
  drag(from: V2, to: V2, mods?: Mods): void;
  /** The constraints of a kind, as [kind, refs] for short assertions. */
  cons(kind?: string): { kind: string; refs: string[]; value?: number }[];
  /** The ids of entities of a kind. */
  ents(kind?: string): string[];
  close(): void;
}

/** Three lines round the 30-40-50 right triangle with its right angle at the origin. */
export function triangle(): SketchData {
  const b = new SketchBuilder();
  const p = [b.point(0, 0), b.point(40, 0), b.point(0, 30)];
  b.line(p[0], p[1]);
  b.line(p[1], p[2]);
  b.line(p[2], p[0]);
  return b.sk;
}

let unregister: (() => void) | null = null;

/** A store with an open, empty sketch and the editor on it; `tool` is chosen first. */
export function openEditor(tool: SketchToolId = 'line', sketch?: SketchData): TestEditor {
  useStore.setState(initialState());
  unregister ??= registerCreationTools();
  const s = useStore.getState();
  s.startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
  if (sketch) useStore.getState().setSketch(sketch);
  useStore.getState().setSketchTool(tool);
  const surface = new TestSurface();
  const core = new EditorCore(surface, useStore);
  const ev = (x: number, y: number, mods: Mods = {}, button = 0): PointerIn => ({ p: [x, y], button, ...mods });
  const ed: TestEditor = {
    core,
    surface,
    sketch: () => useStore.getState().sketch!,
    tool: (id) => useStore.getState().setSketchTool(id),
    move: (x, y, mods) => core.move(ev(x, y, mods)),
    click: (x, y, mods) => {
      core.move(ev(x, y, mods));
      core.down(ev(x, y, mods));
      core.up(ev(x, y, mods), true);
    },
    drag: (from, to, mods) => {
      core.move(ev(from[0], from[1], mods));
      core.down(ev(from[0], from[1], mods));
      const steps = 4;
      for (let i = 1; i <= steps; i++) {
        const t = i / steps;
        core.move(ev(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, mods), 1);
      }
      core.up(ev(to[0], to[1], mods), false);
    },
    cons: (kind) =>
      ed
        .sketch()
        .constraints.filter((c) => !kind || c.kind === kind)
        .map((c) =>
          c.value != null ? { kind: c.kind, refs: c.refs, value: c.value } : { kind: c.kind, refs: c.refs },
        ),
    ents: (kind) =>
      ed
        .sketch()
        .entities.filter((e) => !kind || e.kind === kind)
        .map((e) => e.id),
    close: () => core.dispose(),
  };
  return ed;
}
