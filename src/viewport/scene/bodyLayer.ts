// The 3D view's bodies: the drawn meshes with their looks, visual style, ghosting and hiding, the bodies picks
// work on while a command previews, the selection and hover highlights, the inspection overlays and the
// rigid placements of a drive.
import {
  DoubleSide,
  Group,
  Mesh,
  MeshBasicMaterial,
  type BufferGeometry,
  type Material,
  type Matrix4,
  type WebGLRenderer,
} from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { V3 } from '../../model/types';
import type { ViewSettings, VisualStyle } from '../../model/store/state';
import { appearance } from '../../model/appearances';
import { makeMaterial } from './materials';
import { AnalysisMaterials, ensureCurvatureColors, type AnalysisMode } from '../analysis';
import { BodyObj, faceRange, highlightGeometry, pickMaterial } from '../bodies';
import { viewColors, edgeColor } from '../colors';
import { polylineSegments } from '../fatLines';
import { emptyBox, expandByPositions, type Box3 } from '../geom/camera';
import { sectionX } from '../geom/overlays';
import { dots } from '../references';
import type { LineMaker } from '../fatLines';
import type { StudioSlot } from './studioSlot';
import { whenIdle } from '../../lib/idle';

/** A highlighted face or edge. */
export interface HighlightItem {
  kind: 'face' | 'edge';
  body: number;
  index: number;
}

/** What a tool would take under the cursor: a body's face or edge, or a segment or point of a 3D sketch. */
export type ToolHoverItem = HighlightItem | { kind: 'segment'; a: V3; b: V3 } | { kind: 'vertex'; p: V3 };

/** What the body layer needs from the view around it. */
export interface BodyLayerHost {
  readonly renderer: WebGLRenderer;
  readonly lines: LineMaker;
  readonly studio: StudioSlot;
  /** The light theme is on (edge colours follow it). */
  light(): boolean;
  request(): void;
  /** The drawn bodies were replaced (what is sized on them is drawn again). */
  replaced(): void;
  /** The view is gone: idle work stops. */
  disposed(): boolean;
}

export class BodyLayer {
  readonly group = new Group();
  /** The selection, hover and tool highlights. */
  readonly hlG = new Group();
  /** The drawn bodies; body i is index i of the meshes last given. */
  list: BodyObj[] = [];
  private base: BodyObj[] | null = null;
  private lastMeshes: BodyMesh[] = [];
  private hiddenSet = new Set<number>();
  private looks: Record<number, string> = {};
  private style: VisualStyle = 'shadedEdges';
  private ghost = false;
  private hlGeoms = new Map<BodyObj, BufferGeometry>();
  private hlArgs: [readonly HighlightItem[], HighlightItem | null] = [[], null];
  private toolHover: ToolHoverItem | null = null;
  private readonly analysisMats = new AnalysisMaterials();
  private analysis: AnalysisMode = null;
  private analysisValue = 0;
  private transforms: (Matrix4 | null)[] = [];
  /** Materials that replace the appearance while a style or mode asks (depth only, ghost, overlays). */
  private readonly styleMats = new Map<string, Material>();
  private treeJob = 0;

  constructor(private readonly host: BodyLayerHost) {}

  dispose(): void {
    this.clearHighlights();
    for (const b of [...this.list, ...(this.base ?? [])]) {
      b.look.dispose();
      b.dispose();
    }
    for (const m of this.styleMats.values()) m.dispose();
    this.list = [];
    this.base = null;
  }

  /**
   * Replaces the drawn bodies (body index = list index); the replaced ones are disposed at once. A body given
   * the very mesh it already shows at its index is kept as it is, with its buffers, material and pick trees:
   * an assembly drag that moves one part leaves every other part's drawing alone.
   */
  setBodies(meshes: BodyMesh[]): void {
    this.clearHighlights();
    const old = this.list;
    const kept = new Set<BodyObj>();
    this.list = meshes.map((m, i) => {
      const was = old[i];
      if (was && was.data === m) {
        kept.add(was);
        return was;
      }
      const b = new BodyObj(m, this.faceMaterial(i));
      this.group.add(b.mesh, b.hidden, b.edges);
      return b;
    });
    for (const b of old) {
      if (kept.has(b)) continue;
      this.group.remove(b.mesh, b.edges, b.hidden);
      b.look.dispose();
      b.dispose();
    }
    this.lastMeshes = meshes;
    this.applyTransforms();
    this.host.replaced();
    this.host.studio.bodiesChanged(meshes, { ...this.looks });
    this.applyStyle();
    this.scheduleTrees();
  }

  /** The meshes last given to `setBodies` (the render studio takes them). */
  get meshes(): BodyMesh[] {
    return this.lastMeshes;
  }

  /** Bodies that picks and highlights work on while a command previews; never drawn. */
  setPickBase(meshes: BodyMesh[] | null): void {
    this.clearHighlights();
    for (const b of this.base ?? []) {
      b.look.dispose();
      b.dispose();
    }
    this.base = meshes ? meshes.map((m) => new BodyObj(m, pickMaterial())) : null;
    for (const b of this.base ?? []) {
      b.mesh.updateMatrixWorld(true);
      b.edges.updateMatrixWorld(true);
    }
    this.scheduleTrees();
    this.host.request();
  }

  /** The bodies picks work on: the pick base while a command previews, else the drawn ones. */
  get pickBodies(): BodyObj[] {
    return this.base ?? this.list;
  }

  /** True while a command previews and picks go to the pick base. */
  get previewing(): boolean {
    return this.base != null;
  }

  isHidden(i: number): boolean {
    return this.hiddenSet.has(i);
  }

  /** True when the faces are not drawn (wireframe), so only edges can be seen and snapped. */
  get wireframe(): boolean {
    return this.style === 'wireframe';
  }

  setHiddenBodies(indices: readonly number[]): void {
    this.hiddenSet = new Set(indices);
    this.applyStyle();
  }

  /** Appearance ids by body index (from the body-keyed table, resolved by the viewport). */
  setAppearances(looks: Record<number, string>): void {
    this.looks = { ...looks };
    this.host.studio.bodiesChanged(this.lastMeshes, { ...looks });
    this.list.forEach((b, i) => {
      b.look.dispose();
      b.look = this.faceMaterial(i);
    });
    this.applyStyle();
  }

  setGhost(on: boolean): void {
    if (on === this.ghost) return;
    this.ghost = on;
    this.applyStyle();
  }

  /** The visual style of the view settings. */
  setStyle(style: ViewSettings['style']): void {
    this.style = style;
    this.applyStyle();
  }

  /** The inspection overlay: mode and its number (draft angle in degrees, section offset in mm). */
  setAnalysis(mode: AnalysisMode, value = 0): void {
    this.analysis = mode;
    this.analysisValue = value;
    if (mode === 'draft') this.analysisMats.setDraftAngle(value);
    this.applyStyle();
  }

  /** The box around all drawn bodies (empty when there are none). */
  bounds(): Box3 {
    const box = emptyBox();
    for (const b of this.list) {
      const bb = b.mesh.geometry.boundingBox;
      if (!bb || bb.isEmpty()) continue;
      expandByPositions(box, [bb.min.x, bb.min.y, bb.min.z, bb.max.x, bb.max.y, bb.max.z]);
    }
    return box;
  }

  /** Rigid placements per body (null = at rest), while a drive animates them; picks stay at rest. */
  setBodyTransforms(matrices: readonly (Matrix4 | null)[] | null): void {
    this.transforms = matrices ? [...matrices] : [];
    this.applyTransforms();
  }

  private applyTransforms(): void {
    this.list.forEach((b, i) => {
      const m = this.transforms[i];
      for (const o of [b.mesh, b.edges, b.hidden]) {
        if (m) o.matrix.copy(m);
        else o.matrix.identity();
        o.matrixWorldNeedsUpdate = true;
      }
    });
    this.host.request();
  }

  // ---- materials and style --------------------------------------------------------------------

  private faceMaterial(i: number): Material {
    return makeMaterial(appearance(this.looks[i]), true);
  }

  private styleMat(key: string, make: () => Material): Material {
    let m = this.styleMats.get(key);
    if (!m) this.styleMats.set(key, (m = make()));
    return m;
  }

  /** The faces' material for body i under the current style, ghost and overlay. */
  private bodyFaceMaterial(i: number, appearanceMat: Material): Material {
    const overlay = this.analysisMats.material(this.analysis);
    if (overlay) return overlay;
    const depthOnly = (this.style === 'wireHidden' || this.style === 'wireVisible') && !this.analysis;
    if (depthOnly)
      return this.styleMat(
        'depth',
        () =>
          new MeshBasicMaterial({
            colorWrite: false,
            polygonOffset: true,
            polygonOffsetFactor: 1,
            polygonOffsetUnits: 1,
            side: DoubleSide,
          }),
      );
    if (this.ghost) {
      const id = this.looks[i] ?? 'default';
      return this.styleMat('ghost:' + id, () => {
        const m = makeMaterial(appearance(id), true);
        m.transparent = true;
        m.opacity = 0.28;
        m.depthWrite = false;
        m.clearcoat = 0;
        return m;
      });
    }
    return appearanceMat;
  }

  /** Applies the visual style, ghost, overlay and hidden bodies to every body. */
  applyStyle(): void {
    const s = this.style;
    const edge = edgeColor(s, this.host.light());
    const section = this.analysis === 'section';
    const clip = section ? [this.analysisMats.section] : null;
    this.host.renderer.localClippingEnabled = section;
    if (section) {
      const x = sectionX(this.bounds(), this.analysisValue);
      if (x != null) this.analysisMats.section.constant = x;
    }
    this.list.forEach((b, i) => {
      const hidden = this.hiddenSet.has(i);
      if (this.analysis === 'curvature') ensureCurvatureColors(b);
      const face = this.bodyFaceMaterial(i, b.look);
      b.mesh.material = face;
      for (const m of [face, b.edges.material as Material, b.hidden.material as Material])
        if (m.clippingPlanes !== clip && (m.clippingPlanes?.length ?? 0) + (clip?.length ?? 0) > 0) {
          m.clippingPlanes = clip;
          m.needsUpdate = true;
        }
      b.mesh.visible = !hidden && s !== 'wireframe';
      b.edges.visible = !hidden && s !== 'shaded';
      b.hidden.visible = !hidden && (s === 'shadedHidden' || s === 'wireHidden');
      (b.edges.material as MeshBasicMaterial).color.setHex(edge);
      (b.hidden.material as MeshBasicMaterial).color.setHex(edge);
    });
    this.host.studio.restart();
    this.host.request();
  }

  /** Builds the pick trees of new bodies while the page is idle, so the first hover finds them ready. */
  private scheduleTrees(): void {
    const job = ++this.treeJob;
    const pending = () => [...this.list, ...(this.base ?? [])].filter((b) => !b.hasTree && b.triangleCount > 0);
    const step = () => {
      if (job !== this.treeJob || this.host.disposed()) return;
      const next = pending()[0];
      if (!next) return;
      next.tree();
      next.edgeTree();
      later(step);
    };
    later(step);
  }

  // ---- highlights -----------------------------------------------------------------------------

  private clearHighlights(): void {
    for (const o of [...this.hlG.children]) {
      this.hlG.remove(o);
      const m = o as Mesh;
      // face highlights draw groups of the bodies' persistent highlight geometries: only their materials go
      if (m.userData.sharedGeometry) (m.material as Material[]).forEach((x) => x.dispose());
      else {
        m.geometry.dispose();
        (m.material as Material).dispose();
      }
    }
    for (const g of this.hlGeoms.values()) g.clearGroups();
  }

  private hlGeometry(b: BodyObj): BufferGeometry {
    let g = this.hlGeoms.get(b);
    if (!g) this.hlGeoms.set(b, (g = highlightGeometry(b)));
    return g;
  }

  /** Draws the selected items, then the hovered one; items that no longer exist are skipped. */
  highlight(selected: readonly HighlightItem[], hovered: HighlightItem | null): void {
    this.hlArgs = [selected, hovered];
    this.clearHighlights();
    // geometries of bodies that were replaced are dropped with them
    for (const b of this.hlGeoms.keys()) if (!this.pickBodies.includes(b)) this.hlGeoms.delete(b);
    const items: [HighlightItem, number][] = selected.map((s) => [s, 0]);
    if (hovered) items.push([hovered, 1]);
    const tool = this.toolHover;
    if (tool?.kind === 'face' || tool?.kind === 'edge') items.push([tool, 1]);
    const looks = [
      { color: viewColors.select, opacity: 0.55 },
      { color: viewColors.hover, opacity: 0.35 },
    ];
    const faceMats = looks.map(
      (l) =>
        new MeshBasicMaterial({
          color: l.color,
          opacity: l.opacity,
          transparent: true,
          toneMapped: false,
          side: DoubleSide,
          depthWrite: false,
          polygonOffset: true,
          polygonOffsetFactor: -1,
          polygonOffsetUnits: -1,
        }),
    );
    const lines = this.host.lines;
    const faceMeshes = new Map<BodyObj, Mesh>();
    for (const [item, look] of items) {
      const b = this.pickBodies[item.body];
      if (!b) continue;
      if (item.kind === 'face') {
        const range = faceRange(b, item.index);
        if (!range) continue;
        const g = this.hlGeometry(b);
        g.addGroup(range.start, range.count, look);
        if (!faceMeshes.has(b)) {
          const m = new Mesh(g, faceMats);
          m.userData.sharedGeometry = true;
          m.renderOrder = 3;
          faceMeshes.set(b, m);
          this.hlG.add(m);
        }
      } else {
        const poly = b.data.edges[item.index];
        if (!poly || poly.length < 6) continue;
        const l = lines.fatLines(polylineSegments(poly), lines.lineMat(looks[look].color, 3.5, { depthTest: false }));
        l.renderOrder = 4;
        this.hlG.add(l);
      }
    }
    if (faceMeshes.size === 0) faceMats.forEach((m) => m.dispose());
    if (tool?.kind === 'segment') {
      const l = lines.fatLines([...tool.a, ...tool.b], lines.lineMat(viewColors.hover, 3.5, { depthTest: false }));
      l.renderOrder = 4;
      this.hlG.add(l);
    } else if (tool?.kind === 'vertex') {
      const d = dots([tool.p], viewColors.hover, 11);
      d.renderOrder = 4;
      this.hlG.add(d);
    }
    this.host.request();
  }

  /**
   * Shows what the active sketch tool would take under the cursor in the hover look, over the highlights
   * the viewport asked for (which stay as they are); null removes it.
   */
  setToolHover(item: ToolHoverItem | null): void {
    if (JSON.stringify(item) === JSON.stringify(this.toolHover)) return;
    this.toolHover = item;
    this.highlight(...this.hlArgs);
  }
}

/** Runs fn when the page is idle (or soon, where idle callbacks are missing). */
const later = (fn: () => void) => whenIdle(fn, 500, 16);
