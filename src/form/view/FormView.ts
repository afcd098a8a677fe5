// The form drawn in the 3D view: the smooth preview or the box cage, the control cage, the primitive being
// placed, the selection and hover, the face tool's corners and the manipulator. It subscribes to the
// session and draws; the pointer's decisions are `FormPointer`'s and the picking rules `CagePicker`'s.
import { BufferAttribute, BufferGeometry, Group, Mesh, Points } from 'three';
import type { Scene } from '../../viewport/Scene';
import { useStore } from '../../model/store';
import type { V3 } from '../../model/types';
import { ek, selVerts, type Cage, type Selection } from '../cage';
import { useForm, type FormState } from '../store';
import { toolCage } from '../store/place';
import { Manip, type Handle } from '../manip';
import { LivePreview, type Tess } from '../acc';
import { CagePicker, manipAxes, type Pick, type Ray } from './pick';
import { FormPointer, type FormViewHost, type PointerIn, type Rect } from './pointer';
import { formTess, primitiveTess, PreviewMemo } from './mesh';
import { batchedLines, type LineOptions } from '../../viewport/fatLines';
import { disposeTree, geometryOf, KeptLooks, TessBuffers } from './kept';

const SEL = 0x6e5bf4;
const HOVER = 0xa497ff;
const CREASE = 0xff9f0a;
const PRIM = 0x4fb3ff;

const cageColour = () => (document.documentElement.dataset.theme === 'light' ? 0x1f4fd0 : 0x2f6bff);

/** Segment end points of cage edges, as a flat list for fat lines. */
function segments(cage: Cage, keys: Iterable<string>): number[] {
  const out: number[] = [];
  for (const k of keys) {
    const [a, b] = k.split(',').map(Number);
    const p = cage.verts[a];
    const q = cage.verts[b];
    if (p && q) out.push(...p, ...q);
  }
  return out;
}

function cageEdges(cage: Cage): { plain: string[]; creased: string[] } {
  const creases = new Set(cage.creases.map(([a, b]) => ek(a, b)));
  const all = new Set<string>();
  for (const f of cage.faces) f.forEach((a, i) => all.add(ek(a, f[(i + 1) % f.length])));
  const plain: string[] = [];
  const creased: string[] = [];
  for (const k of all) (creases.has(k) ? creased : plain).push(k);
  return { plain, creased };
}

export class FormView implements FormViewHost {
  private readonly bodyG = new Group();
  private readonly overG = new Group();
  readonly manipulator: Manip;
  private readonly pointer: FormPointer;
  private tess: Tess | null = null;
  /** The last cage previewed: accepting the primitive being placed shows the preview already made of it. */
  private readonly previews = new PreviewMemo();
  private readonly looks = new KeptLooks();
  private readonly buffers = new TessBuffers();
  /** The resolution of the smooth preview shown; null in box display. */
  private res: number | null = null;
  /** The preview a drag updates in place: only the patches the moved vertices reach are recomputed. */
  private live: { base: Cage; preview: LivePreview; verts: V3[]; mesh: Mesh } | null = null;
  private shownKey: { cage: Cage | null; display: string; tool: string } = { cage: null, display: '', tool: '' };
  private hovered: Pick | null = null;
  private hot: Handle | null = null;
  private framed: boolean;
  private boxEl: HTMLDivElement | null = null;
  private tipEl: HTMLDivElement | null = null;
  private hoverFrame = 0;
  private readonly offs: (() => void)[] = [];

  constructor(private readonly scene: Scene) {
    this.bodyG.name = 'form-body';
    this.overG.name = 'form-overlay';
    scene.scene.add(this.bodyG, this.overG);
    this.manipulator = new Manip(scene);
    this.pointer = new FormPointer(this);
    this.framed = useForm.getState().editId != null;
    this.offs.push(useForm.subscribe(() => this.redraw()));
    this.redraw();
    // the looks the form's first body shows, compiled while the user sizes it
    const colour = cageColour();
    const lines = this.lines([0, 0, 0, 1, 0, 0], [colour, 1.6], [colour, 1, { opacity: 0.22, depthTest: false }]);
    scene.warmPrograms([...this.looks.samples(), ...lines]);
  }

  dispose(): void {
    this.offs.forEach((off) => off());
    cancelAnimationFrame(this.hoverFrame);
    disposeTree(this.bodyG);
    disposeTree(this.overG);
    this.buffers.keepOnly([]);
    this.looks.dispose();
    this.scene.scene.remove(this.bodyG, this.overG);
    this.manipulator.dispose();
    this.boxEl?.remove();
    this.tipEl?.remove();
    this.scene.host.style.cursor = '';
    this.scene.request();
  }

  // ---- the pointer, from the 3D view's events ----------------------------------------------------

  private local(e: MouseEvent): PointerIn {
    const l = this.scene.camera.local(e.clientX, e.clientY);
    return {
      x: l.x,
      y: l.y,
      button: e.button,
      buttons: e.buttons,
      shift: e.shiftKey,
      ctrl: e.ctrlKey || e.metaKey,
      alt: e.altKey,
    };
  }

  onDown = (e: PointerEvent): boolean => useForm.getState().active && this.pointer.down(this.local(e));
  onMove = (e: PointerEvent): boolean => {
    if (!useForm.getState().active) return false;
    const p = this.local(e);
    if (!e.buttons) {
      cancelAnimationFrame(this.hoverFrame);
      this.hoverFrame = requestAnimationFrame(() => this.pointer.hover(p));
      return false;
    }
    return this.pointer.move(p);
  };
  onUp = (e: PointerEvent): boolean => useForm.getState().active && this.pointer.up(this.local(e));
  onDouble = (e: MouseEvent): boolean => useForm.getState().active && this.pointer.dbl(this.local(e));

  // ---- what the pointer asks of the view ---------------------------------------------------------

  private client(x: number, y: number): { x: number; y: number } {
    const r = this.scene.host.getBoundingClientRect();
    return { x: x + r.left, y: y + r.top };
  }

  picker(): CagePicker {
    const view = {
      toScreen: (p: V3) => this.scene.toScreen(p),
      ray: (x: number, y: number): Ray => {
        const c = this.client(x, y);
        const r = this.scene.camera.ray(c.x, c.y);
        return { origin: [r.origin.x, r.origin.y, r.origin.z], dir: [r.direction.x, r.direction.y, r.direction.z] };
      },
    };
    return new CagePicker(useForm.getState().cage, this.tess, view);
  }

  manip(): { at: V3; axes: [V3, V3, V3] } | null {
    const m = this.manipulator;
    return m.at ? { at: m.at, axes: m.axes as [V3, V3, V3] } : null;
  }

  manipPick(x: number, y: number): Handle | null {
    const c = this.client(x, y);
    return this.manipulator.pick(c.x, c.y);
  }

  manipDrag(h: Handle, start: { x: number; y: number }, cur: { x: number; y: number }, fine: boolean) {
    return this.manipulator.drag(h, this.client(start.x, start.y), this.client(cur.x, cur.y), fine);
  }

  moveManip(at: V3): void {
    this.manipulator.show(at, this.manipulator.axes, this.hot);
  }

  setHot(h: Handle | null): void {
    if (h === this.hot) return;
    this.hot = h;
    this.manipulator.setHot(h);
  }

  setHover(p: Pick | null): void {
    if (JSON.stringify(p) === JSON.stringify(this.hovered)) return;
    this.hovered = p;
    this.drawOverlay(useForm.getState());
  }

  rayPlane(x: number, y: number, origin: V3, normal: V3): V3 | null {
    const c = this.client(x, y);
    return this.scene.camera.rayPlane(c.x, c.y, origin, normal);
  }

  modelFace(x: number, y: number): { point: V3; normal: V3 } | null {
    const c = this.client(x, y);
    const hit = this.scene.pick(c.x, c.y, { faces: true, planes: true });
    return hit && hit.normal ? { point: hit.point, normal: hit.normal } : null;
  }

  setBox(r: Rect | null): void {
    if (!r) {
      this.boxEl?.remove();
      this.boxEl = null;
      return;
    }
    if (!this.boxEl) {
      this.boxEl = document.createElement('div');
      this.boxEl.className = 'form-select-box';
      Object.assign(this.boxEl.style, {
        position: 'absolute',
        border: '1px dashed #a497ff',
        background: 'rgba(110, 91, 244, 0.08)',
        pointerEvents: 'none',
      });
      this.scene.host.appendChild(this.boxEl);
    }
    Object.assign(this.boxEl.style, {
      left: `${Math.min(r.x0, r.x1)}px`,
      top: `${Math.min(r.y0, r.y1)}px`,
      width: `${Math.abs(r.x1 - r.x0)}px`,
      height: `${Math.abs(r.y1 - r.y0)}px`,
    });
  }

  setTip(text: string | null, x: number, y: number): void {
    if (text == null) {
      this.tipEl?.remove();
      this.tipEl = null;
      return;
    }
    if (!this.tipEl) {
      this.tipEl = document.createElement('div');
      this.tipEl.className = 'drag-tip form-drag-tip';
      Object.assign(this.tipEl.style, { position: 'absolute', pointerEvents: 'none' });
      this.scene.host.appendChild(this.tipEl);
    }
    this.tipEl.textContent = text;
    Object.assign(this.tipEl.style, { left: `${x}px`, top: `${y}px` });
  }

  setCursor(c: '' | 'grab' | 'pointer'): void {
    this.scene.host.style.cursor = c;
  }

  // ---- drawing -----------------------------------------------------------------------------------

  private redraw(): void {
    const s = useForm.getState();
    if (!s.active) return;
    const toolKey = s.tool?.kind === 'prim' ? JSON.stringify(s.tool) : '';
    const k = this.shownKey;
    if (k.cage !== s.cage || k.display !== s.display || k.tool !== toolKey) {
      const followed = k.display === s.display && k.tool === toolKey && this.followDrag(s);
      this.shownKey = { cage: s.cage, display: s.display, tool: toolKey };
      if (!followed) this.drawBody(s);
    }
    this.drawOverlay(s);
  }

  /** Segments in one or more looks (colour, width, options), one draw each from one geometry. */
  private lines(pos: number[], ...looks: [number, number, LineOptions?][]): Mesh[] {
    const mats = looks.map(([colour, width, opts]) => this.scene.lineMat(colour, width, opts));
    return batchedLines(pos, ...mats).map((l, i) => {
      if (looks[i][2]?.depthTest === false) l.renderOrder = 5;
      return l;
    });
  }

  private dots(points: V3[], size: number, colour: number, onTop: boolean): Points {
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(new Float32Array(points.flat()), 3));
    const p = new Points(g, this.looks.dots(size, colour, onTop));
    p.renderOrder = onTop ? 7 : 6;
    return p;
  }

  /**
   * A drag moves vertices of an unchanged topology: the smooth preview is updated in place rather than made
   * anew, and the cage's lines follow. False when the body must be drawn afresh.
   */
  private followDrag(s: FormState): boolean {
    const base = this.pointer.dragBase;
    if (!base || s.display !== 'smooth' || s.tool || s.cage.faces.length !== base.faces.length) return false;
    if (this.live?.base !== base) {
      if (this.res == null) return false;
      let preview: LivePreview;
      try {
        preview = new LivePreview(base, this.res);
      } catch {
        return false;
      }
      disposeTree(this.bodyG);
      // the drag draws its own mesh, moved in place: the buffers of the one it replaces are let go
      this.buffers.keepOnly([]);
      const mesh = this.bodyMesh(geometryOf(preview.tess), true);
      this.live = { base, preview, verts: base.verts.map((p) => [...p] as V3), mesh };
      this.bodyG.add(mesh);
      this.tess = preview.tess;
    }
    const live = this.live!;
    const moved: number[] = [];
    s.cage.verts.forEach((p, i) => {
      const q = live.verts[i];
      if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) {
        moved.push(i);
        live.verts[i] = [...p] as V3;
      }
    });
    if (moved.length) {
      live.preview.move(s.cage.verts, moved);
      const g = live.mesh.geometry;
      g.attributes.position.needsUpdate = true;
      g.attributes.normal.needsUpdate = true;
      g.computeBoundingSphere();
    }
    for (const o of [...this.bodyG.children]) {
      if (o === live.mesh) continue;
      this.bodyG.remove(o);
      disposeTree(o);
    }
    this.drawCage(s.cage);
    this.scene.request();
    return true;
  }

  private bodyMesh(geometry: BufferGeometry, smooth: boolean): Mesh {
    return new Mesh(geometry, this.looks.body(smooth));
  }

  /** The cage's lines, creases and vertex dots. */
  private drawCage(cage: Cage): void {
    const { plain, creased } = cageEdges(cage);
    const colour = cageColour();
    const p = segments(cage, plain);
    const c = segments(cage, creased);
    // hidden parts of the cage show faintly through the body
    if (p.length) this.bodyG.add(...this.lines(p, [colour, 1.6], [colour, 1, { opacity: 0.22, depthTest: false }]));
    if (c.length) this.bodyG.add(...this.lines(c, [CREASE, 3], [CREASE, 1.5, { opacity: 0.35, depthTest: false }]));
    const used = [...new Set(cage.faces.flat())].filter((v) => cage.verts[v]).map((v) => cage.verts[v]);
    this.bodyG.add(this.dots(used, 8, 0xffffff, false));
  }

  private drawBody(s: FormState): void {
    disposeTree(this.bodyG);
    this.live = null;
    const cage = s.cage;
    this.tess = null;
    let placedTess: Tess | null = null;
    if (cage.faces.length) {
      const { tess, res } = formTess(cage, s.display, this.previews);
      this.tess = tess;
      this.res = res;
      this.bodyG.add(this.bodyMesh(this.buffers.geometry(tess), res != null));
      this.drawCage(cage);
    }
    const placed = s.tool?.kind === 'prim' ? toolCage(s.tool) : null;
    if (placed) {
      try {
        placedTess = primitiveTess(placed, this.previews);
        this.bodyG.add(new Mesh(this.buffers.geometry(placedTess), this.looks.primitive()));
      } catch {
        // a size being typed can make a cage the preview cannot read: its lines still show
      }
      const { plain, creased } = cageEdges(placed);
      this.bodyG.add(...this.lines(segments(placed, [...plain, ...creased]), [PRIM, 1.6, { opacity: 0.9 }]));
    }
    this.buffers.keepOnly([this.tess, placedTess]);
    this.frameFirst(s, placed);
    this.scene.request();
  }

  /** The first shape of a new form in an empty part: the view is fitted to it. */
  private frameFirst(s: FormState, placed: Cage | null): void {
    if (this.framed) return;
    const pts = [...s.cage.verts, ...(placed?.verts ?? [])];
    if (!pts.length) return;
    this.framed = true;
    if (useStore.getState().meshes.length) return;
    const lo = [0, 1, 2].map((i) => Math.min(...pts.map((p) => p[i])));
    const hi = [0, 1, 2].map((i) => Math.max(...pts.map((p) => p[i])));
    const grow = 0.45 * Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    this.scene.camera.fitBox({ min: lo.map((x) => x - grow) as V3, max: hi.map((x) => x + grow) as V3 });
  }

  private drawItems(s: FormState, sel: Selection, colour: number, strong: boolean): void {
    const cage = s.cage;
    const faces = new Set(sel.faces);
    if (faces.size && this.tess) {
      const t = this.tess;
      const idx: number[] = [];
      for (let i = 0; i < t.tri2face.length; i++)
        if (faces.has(t.tri2face[i])) idx.push(t.indices[3 * i], t.indices[3 * i + 1], t.indices[3 * i + 2]);
      const g = geometryOf(t);
      g.setIndex(idx);
      this.overG.add(new Mesh(g, this.looks.faces(colour, strong)));
    }
    const outline = [...sel.edges];
    for (const f of sel.faces) {
      const face = cage.faces[f] ?? [];
      face.forEach((a, i) => outline.push(ek(a, face[(i + 1) % face.length])));
    }
    const pos = segments(cage, outline);
    if (pos.length) this.overG.add(...this.lines(pos, [colour, strong ? 3.2 : 2.6, { depthTest: false }]));
    const pts = sel.verts.filter((v) => cage.verts[v]).map((v) => cage.verts[v]);
    if (pts.length) this.overG.add(this.dots(pts, 11, colour, true));
  }

  private drawOverlay(s: FormState): void {
    disposeTree(this.overG);
    const h = this.hovered;
    if (h && !this.pointer.dragging) {
      const one: Selection = {
        verts: h.kind === 'v' ? [h.v] : [],
        edges: h.kind === 'e' ? [h.k] : [],
        faces: h.kind === 'f' ? [h.f] : [],
      };
      this.drawItems(s, one, HOVER, false);
    }
    this.drawItems(s, s.sel, SEL, true);
    if (s.tool?.kind === 'face' && s.tool.pts.length) {
      const pts = s.tool.pts.map((p) => (typeof p === 'number' ? s.cage.verts[p] : p)).filter(Boolean) as V3[];
      const line: number[] = [];
      for (let i = 0; i + 1 < pts.length; i++) line.push(...pts[i], ...pts[i + 1]);
      if (line.length) this.overG.add(...this.lines(line, [SEL, 2, { depthTest: false }]));
      this.overG.add(this.dots(pts, 10, SEL, true));
    }
    const verts = selVerts(s.cage, s.sel);
    if (!s.tool && verts.length) {
      const c = verts.reduce<V3>(
        (a, v) => [a[0] + s.cage.verts[v][0], a[1] + s.cage.verts[v][1], a[2] + s.cage.verts[v][2]],
        [0, 0, 0],
      );
      const at = c.map((x) => x / verts.length) as V3;
      if (!this.pointer.dragging) this.manipulator.show(at, manipAxes(s.cage, s.sel, s.space), this.hot);
    } else if (!this.pointer.dragging) this.manipulator.show(null, manipAxes(s.cage, s.sel, s.space), null);
    this.scene.request();
  }
}

/** Mounts the form view on a scene; the returned function takes it away again. */
export function mountForm(scene: Scene): { view: FormView; off: () => void } {
  const view = new FormView(scene);
  return { view, off: () => view.dispose() };
}
