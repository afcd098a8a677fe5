// The sketch editor's page overlay over the 3D view: dimension and constraint labels, the value box a tool asks
// with, the typed-value boxes by the pointer and the selection box, kept at their sketch points as the view moves.
import type { EditorCore } from './core';
import type { AskField, AskModes, AskSubmit, OverlayLabel } from './framework';
import type { V2 } from '../../sketch/types';

const LABELS_PER_GROUP = 64;
/** Dimension and constraint labels are kept in boxes; others (the measurement) sit in the layer itself. */
const boxed = (cls: string) => cls.split(' ').includes('sk-label');

interface LabelEl {
  el: HTMLElement;
  p: V2;
  corner?: { x: number; y: number };
  press?: OverlayLabel['onPress'];
  /** What the element shows and where it was put last, so that unchanged labels are not written again. */
  cls?: string;
  html?: string;
  text?: string;
  title?: string;
  x?: number;
  y?: number;
  centred?: boolean;
}

interface OpenBox {
  el: HTMLDivElement;
  at: V2;
  fields: AskField[];
  submit: AskSubmit;
  modes?: AskModes;
}

/** What the overlay reaches of its sketch's drawing. */
export interface OverlaidSketch {
  /** Host pixels of a sketch point. */
  screen(p: V2): { x: number; y: number };
  /** The editor's logic. */
  core(): EditorCore;
  /** Asks for the sketch to be drawn again. */
  redraw(): void;
  /** The view's canvas, which takes the presses and wheel turns the labels pass on. */
  canvas(): HTMLElement;
}

/** One per open sketch, made and disposed with its drawing. */
export class SketchOverlay {
  private readonly layer: HTMLDivElement;
  private labels = new Map<string, LabelEl>();
  /** The boxes the labels are kept in, in the order they were made; the last one takes new labels. */
  private labelGroups: HTMLDivElement[] = [];
  private box: OpenBox | null = null;
  /** The typed-value boxes by the pointer, by key. */
  private typedBoxEls = new Map<string, HTMLDivElement>();
  private selBox: HTMLDivElement | null = null;

  constructor(
    host: HTMLElement,
    private readonly view: OverlaidSketch,
  ) {
    this.layer = document.createElement('div');
    this.layer.className = 'sk-layer';
    host.appendChild(this.layer);
  }

  /** Takes the overlay off the page. */
  dispose(): void {
    this.layer.remove();
  }

  /** The fields of the open value box; null while none is open. */
  askedFields(): AskField[] | null {
    return this.box?.fields ?? null;
  }

  /** Marks the layer for the tool in use: a drawing tool, or the idle Dimension tool. */
  showTool(drawing: boolean, dimensioning: boolean): void {
    this.layer.classList.toggle('drawing', drawing);
    this.layer.classList.toggle('dimensioning', dimensioning);
  }

  /**
   * The typed-value boxes by key, in the order they were made (the first stands for all while none is
   * active); empty while none is shown.
   */
  valueInputs(): [string, HTMLInputElement | null][] {
    return [...this.typedBoxEls.entries()].map(([k, el]) => [k, el.querySelector('input')]);
  }

  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void {
    this.closeAsk();
    const el = document.createElement('div');
    el.className = 'dim-input';
    const stop = (ev: Event) => ev.stopPropagation();
    for (const type of ['pointerdown', 'pointerup', 'pointermove', 'dblclick', 'wheel', 'keydown', 'keyup'])
      el.addEventListener(type, stop);
    const box: OpenBox = { el, at, fields, submit, modes };
    if (modes) {
      const row = document.createElement('div');
      row.className = 'dim-modes';
      for (const [m, label] of [
        ['aligned', 'Aligned'],
        ['h', 'Horiz.'],
        ['v', 'Vert.'],
      ] as const) {
        const b = document.createElement('button');
        b.textContent = label;
        if (modes.current === m) b.className = 'on';
        b.addEventListener('click', () => {
          modes.current = m;
          row.querySelectorAll('button').forEach((x) => x.classList.toggle('on', x === b));
          modes.choose(m);
        });
        row.appendChild(b);
      }
      el.appendChild(row);
    }
    const inputs: HTMLInputElement[] = [];
    const showError = (text: string) => {
      const row = el.querySelector('.dim-error') ?? el.appendChild(document.createElement('div'));
      row.className = 'dim-error';
      row.textContent = text;
    };
    for (const f of fields) {
      const row = document.createElement('label');
      row.className = 'dim-field';
      if (f.label) {
        const l = document.createElement('span');
        l.className = 'dim-label';
        l.textContent = f.label;
        row.appendChild(l);
      }
      const input = document.createElement('input');
      input.value = f.value;
      if (f.text) input.className = 'text';
      if (f.placeholder) input.placeholder = f.placeholder;
      input.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter') {
          ev.preventDefault();
          const ok = submit(
            inputs.map((x) => x.value),
            modes?.current,
          );
          if (typeof ok === 'string') showError(ok);
          else if (ok && this.box === box) this.closeAsk();
          this.view.redraw();
        } else if (ev.key === 'Escape') {
          ev.preventDefault();
          this.closeAsk();
          this.view.core().tool.reset();
          this.view.redraw();
        }
      });
      inputs.push(input);
      row.appendChild(input);
      if (f.unit) {
        const u = document.createElement('span');
        u.className = 'dim-unit';
        u.textContent = f.unit;
        row.appendChild(u);
      }
      el.appendChild(row);
    }
    this.layer.appendChild(el);
    this.box = box;
    this.placeBox();
    const first = inputs[0];
    first?.focus();
    if (fields[0]?.caretAtEnd) first?.setSelectionRange(first.value.length, first.value.length);
    else first?.select();
    this.view.redraw();
  }

  closeAsk(): void {
    if (!this.box) return;
    this.box.el.remove();
    this.box = null;
    this.view.redraw();
  }

  asking(): boolean {
    return this.box != null;
  }

  /** The open box's place: right of and above its point, kept inside the overlay. */
  placeBox(): void {
    const b = this.box;
    if (!b) return;
    const s = this.view.screen(b.at);
    const w = this.layer.clientWidth;
    const h = this.layer.clientHeight;
    const x = Math.max(0, Math.min(s.x + 12, w - 260));
    const y = Math.max(0, Math.min(s.y - 14, h - (40 * b.fields.length + 20)));
    b.el.style.left = `${x}px`;
    b.el.style.top = `${y}px`;
  }

  /** How many of the labels and boxes over the sketch (dimensions, glyphs, the measurement, a value box) meet a
   * box in client pixels. */
  overlaysUnder(box: { left: number; top: number; right: number; bottom: number }): number {
    let n = 0;
    for (const el of this.layer.querySelectorAll('.sk-label, .measure, .dim-input')) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.left < box.right && box.left < r.right && r.top < box.bottom && box.top < r.bottom) n++;
    }
    return n;
  }

  setLabels(list: OverlayLabel[]): void {
    const keep = new Set(list.map((l) => l.key));
    for (const [k, l] of this.labels)
      if (!keep.has(k)) {
        this.dropLabel(l.el);
        this.labels.delete(k);
      }
    for (const l of list) {
      let rec = this.labels.get(l.key);
      if (!rec) {
        const el = document.createElement('div');
        const key = l.key;
        el.addEventListener('pointerdown', (ev) => {
          const press = this.labels.get(key)?.press;
          if (press?.({ button: ev.button, shiftKey: ev.shiftKey })) {
            ev.stopPropagation();
            ev.preventDefault();
          } else if (ev.button !== 0) this.toView(ev);
        });
        el.addEventListener('wheel', (ev) => this.toView(ev), { passive: false });
        el.addEventListener('dblclick', (ev) => ev.stopPropagation());
        el.dataset.key = key;
        el.style.left = '0px';
        el.style.top = '0px';
        (boxed(l.cls) ? this.labelGroup() : this.layer).appendChild(el);
        rec = { el, p: l.p };
        this.labels.set(key, rec);
      }
      // a thousand labels are redrawn on every pointer move: only what changed is written to the page
      const el = rec.el;
      if (rec.cls !== l.cls) {
        el.className = rec.cls = l.cls;
        if (boxed(l.cls) !== (el.parentElement !== this.layer)) {
          this.dropLabel(el);
          (boxed(l.cls) ? this.labelGroup() : this.layer).appendChild(el);
        }
      }
      if (l.html != null) {
        if (rec.html !== l.html) el.innerHTML = rec.html = l.html;
        rec.text = undefined;
      } else if (rec.html != null || rec.text !== l.text) {
        el.textContent = rec.text = l.text;
        rec.html = undefined;
      }
      if (l.title && rec.title !== l.title) el.title = rec.title = l.title;
      rec.press = l.onPress;
      rec.p = l.p;
      rec.corner = l.corner;
    }
  }

  /**
   * The box a new label goes into. A label whose text changes (a dimension's value during a drag) is laid out
   * again together with the other labels of its box: in boxes of a few dozen, a thousand labels cost a drag
   * little layout. A new label still goes after everything made before it (value boxes, the measurement), so
   * the overlay stacks as it would with every label directly in the layer.
   */
  private labelGroup(): HTMLDivElement {
    const last = this.labelGroups[this.labelGroups.length - 1];
    if (last && last === this.layer.lastElementChild && last.childElementCount < LABELS_PER_GROUP) return last;
    const g = document.createElement('div');
    g.className = 'sk-labels';
    this.layer.appendChild(g);
    this.labelGroups.push(g);
    return g;
  }

  private dropLabel(el: HTMLElement): void {
    const g = el.parentElement;
    el.remove();
    if (g && !g.childElementCount && g.classList.contains('sk-labels')) {
      g.remove();
      this.labelGroups = this.labelGroups.filter((x) => x !== g);
    }
  }

  /** Hands a middle or right press, or the wheel, over a label to the view below it: pan, orbit and zoom. */
  private toView(ev: PointerEvent | WheelEvent): void {
    ev.preventDefault();
    ev.stopPropagation();
    const copy = ev instanceof WheelEvent ? new WheelEvent(ev.type, ev) : new PointerEvent(ev.type, ev);
    this.view.canvas().dispatchEvent(copy);
  }

  /** Shows the typed-value boxes the tool offers now (none while a value box is open), each kept by its key. */
  updateTypedBoxes(): void {
    const core = this.view.core();
    const boxes = this.box ? [] : core.typed.boxes(core.cursor());
    const keep = new Set(boxes.map((b) => b.key));
    for (const [k, el] of this.typedBoxEls)
      if (!keep.has(k)) {
        el.remove();
        this.typedBoxEls.delete(k);
      }
    for (const b of boxes) {
      let el = this.typedBoxEls.get(b.key);
      if (!el) {
        el = document.createElement('div');
        const input = document.createElement('input');
        const unit = document.createElement('span');
        unit.className = 'dyn-unit';
        el.append(input, unit);
        const stop = (ev: Event) => ev.stopPropagation();
        for (const type of ['pointerdown', 'pointerup', 'dblclick', 'keyup']) el.addEventListener(type, stop);
        input.addEventListener('focus', () => core.typed.focus(b.key));
        input.addEventListener('input', () => core.typed.type(b.key, input.value.replace(',', '.')));
        input.addEventListener('keydown', (ev) => {
          ev.stopPropagation();
          if (ev.key === 'Tab') {
            ev.preventDefault();
            if (core.typed.tab(b.key, ev.shiftKey)) {
              this.updateTypedBoxes();
              const next = this.typedBoxEls.get(core.typed.activeKey() ?? '')?.querySelector('input');
              next?.focus();
              next?.select();
            }
          } else if (ev.key === 'Enter') {
            ev.preventDefault();
            if (core.typed.submit(b.key, input.value)) {
              input.blur();
              this.view.core().repoint();
            }
          } else if (ev.key === 'Escape') {
            ev.preventDefault();
            input.blur();
            core.escape();
          }
          this.view.redraw();
        });
        this.layer.appendChild(el);
        this.typedBoxEls.set(b.key, el);
      }
      el.className = `dyn-input${b.active ? ' active' : ''}${b.locked ? ' locked' : ''}`;
      const input = el.querySelector('input')!;
      if (document.activeElement !== input) input.value = b.text;
      el.querySelector('.dyn-unit')!.textContent = b.unit ?? (b.kind === 'ang' ? '°' : '');
      el.dataset.at = JSON.stringify([b.at, b.dx ?? 0, b.dy ?? 0]);
    }
  }

  updateSelBox(): void {
    const b = this.view.core().box;
    const a = b?.startClient;
    const c = b?.nowClient;
    if (!a || !c || Math.max(Math.abs(c.x - a.x), Math.abs(c.y - a.y)) < 6) {
      this.selBox?.remove();
      this.selBox = null;
      return;
    }
    if (!this.selBox) {
      this.selBox = document.createElement('div');
      this.layer.appendChild(this.selBox);
    }
    const r = this.layer.getBoundingClientRect();
    this.selBox.className = `sel-box${c.x < a.x ? ' crossing' : ''}`;
    Object.assign(this.selBox.style, {
      left: `${Math.min(a.x, c.x) - r.left}px`,
      top: `${Math.min(a.y, c.y) - r.top}px`,
      width: `${Math.abs(c.x - a.x)}px`,
      height: `${Math.abs(c.y - a.y)}px`,
    });
  }

  /** Puts the labels and boxes at their sketch positions (after every frame). */
  place(): void {
    // labels are moved by their transforms: a thousand of them then cost the page no layout when a few move
    for (const l of this.labels.values()) {
      const s = this.view.screen(l.p);
      const x = l.corner ? s.x + l.corner.x : s.x;
      const y = l.corner ? s.y + l.corner.y : s.y;
      const centred = !l.corner;
      // a re-solve stirs unmoved points by rounding: a thousandth of a pixel is no move
      if (l.x !== undefined && l.y !== undefined && l.centred === centred)
        if (Math.abs(l.x - x) < 1e-3 && Math.abs(l.y - y) < 1e-3) continue;
      l.x = x;
      l.y = y;
      l.centred = centred;
      l.el.style.transform = `translate(${x}px, ${y}px)${centred ? ' translate(-50%, -50%)' : ''}`;
    }
    for (const el of this.typedBoxEls.values()) {
      const [at, dx, dy] = JSON.parse(el.dataset.at ?? '[[0,0],0,0]') as [V2, number, number];
      const s = this.view.screen(at);
      el.style.left = `${s.x + dx}px`;
      el.style.top = `${s.y + dy}px`;
    }
    this.placeBox();
  }
}
