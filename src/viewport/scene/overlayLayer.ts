// The 3D view's overlays: the ground and sketch grids, origin and work planes, finished sketches and their
// regions, reference geometry, markers and measures, the mesh environment's scans and the drag handles.
import { Group, Matrix4, Mesh, Vector3, type Object3D, type Scene as ThreeScene } from 'three';
import type { V3, WorkPlaneFeature } from '../../model/types';
import type { ViewSettings } from '../../model/store/state';
import { viewColors } from '../colors';
import { boxCenter, emptyBox, expandByPositions, gridStep, isEmptyBox, type Box3 } from '../geom/camera';
import { groundLayout, sketchLayout } from '../geom/grid';
import { ARROW_PX, GIZMO_PX, type GizmoHandle } from '../geom/handles';
import { pickablePolys, workPlaneSize, type RefItem } from '../geom/refShapes';
import { clearGroup, GridDrawing, GROUND_FRAME, groundAxes, groundColors, sketchGridColors } from '../grids';
import { arrowQuaternion, buildGizmo, buildValueArrow } from '../handles';
import { hoverFills, ORIGIN_PLANES, planeFills, planeSquare, workPlaneFrame } from '../planes';
import { drawMarkers, drawMeasure, drawRefs, type RefPickables } from '../references';
import { drawScans, isStandIn, type ScanMesh } from '../scans';
import { SketchLayer, type SketchEntry } from '../sketches';
import type { LineMaker } from '../fatLines';
import type { CameraRig } from './cameraRig';

/** What the overlay layer needs from the view around it. */
export interface OverlayHost {
  readonly three: ThreeScene;
  readonly lines: LineMaker;
  readonly camera: CameraRig;
  /** The light theme is on, and the palette's revision (grid colours and labels follow both). */
  light(): boolean;
  palette(): number;
  /** The box around the drawn bodies (work planes and references are sized on it). */
  bounds(): Box3;
  request(): void;
}

export class OverlayLayer {
  readonly gridG = new Group();
  readonly planesG = new Group();
  readonly workG = new Group();
  readonly sketchesG = new Group();
  readonly measureG = new Group();
  /** The open sketch editor's drawing. */
  readonly editG = new Group();
  /** The origin planes' fills, for hovering and picking. */
  readonly originFills: Mesh[] = [];
  readonly sketchLayer: SketchLayer;
  /** The 3D sketches as drawn, for picking their points and segments. */
  refPolys: RefPickables['refPolys'] = [];
  /** The work axes as drawn, for picking them. */
  refAxes: RefPickables['refAxes'] = [];
  /** Where the move gizmo stands, if it is shown. */
  gizmoAt: V3 | null = null;
  /** The value arrow, if it is shown. */
  arrow: { at: V3; dir: V3 } | null = null;
  meshesG: Group | null = null;

  private readonly ground = new GridDrawing();
  private readonly sketchGrid = new GridDrawing();
  private readonly axesG = new Group();
  private sketchGridMatrix: Matrix4 | null = null;
  private previewGridMatrix: Matrix4 | null = null;
  private previewKey = '';
  private groundAllowed = true;
  private gridWanted = true;
  private unitMm = 1;
  private userGrid = false;
  private hovered: string | null = null;
  private refG: Group | null = null;
  private markersG: Group | null = null;
  private gizmoG: Group | null = null;
  private arrowG: Group | null = null;
  private workSel: string | null = null;
  private workFeatures: WorkPlaneFeature[] = [];
  private refItems: RefItem[] = [];

  constructor(private readonly host: OverlayHost) {
    this.sketchLayer = new SketchLayer(this.sketchesG, host.lines);
    this.ground.group.applyMatrix4(GROUND_FRAME);
    this.ground.group.renderOrder = -1;
    this.gridG.add(this.ground.group);
    this.buildGroundAxes();
    for (const o of ORIGIN_PLANES) {
      const sq = planeSquare({
        plane: o.plane,
        name: o.name,
        color: viewColors[o.color],
        size: 60,
        frame: o.plane,
        centred: false,
      });
      this.planesG.add(sq);
    }
    this.originFills.push(...planeFills(this.planesG));
    this.planesG.visible = false;
    this.editG.add(this.sketchGrid.group);
  }

  /** What the extra views leave out. */
  get auxHidden(): Object3D[] {
    return [this.gridG, this.planesG, this.editG, this.measureG];
  }

  /** The palette changed: the grids and axes take its colours. */
  paletteChanged(): void {
    this.buildGroundAxes();
    this.ground.forget();
    this.sketchGrid.forget();
  }

  private buildGroundAxes(): void {
    clearGroup(this.axesG);
    this.axesG.add(...groundAxes());
    if (!this.axesG.parent) this.gridG.add(this.axesG);
  }

  /** Millimetres per document unit (25.4 in an inch document): grid steps and labels follow it. */
  setUnit(mmPerUnit: number): void {
    if (!(mmPerUnit > 0) || mmPerUnit === this.unitMm) return;
    this.unitMm = mmPerUnit;
    this.ground.forget();
    this.sketchGrid.forget();
    this.host.request();
  }

  /** The grid, sketch and work-feature visibility of the view settings. */
  setViewSettings(v: ViewSettings): void {
    this.gridWanted = v.grid;
    this.sketchesG.visible = v.sketches !== false;
    this.workG.visible = v.workFeatures !== false;
    this.updateGroundVisibility();
  }

  // ---- grids ----------------------------------------------------------------------------------

  /** The grid of the open sketch's plane (a plane matrix), or null; while it exists the ground grid hides. */
  setSketchGrid(matrix: Matrix4 | null): void {
    this.sketchGridMatrix = matrix ? matrix.clone() : null;
    this.sketchGrid.forget();
    this.updateGroundVisibility();
    this.host.request();
  }

  /** The grid of a plane being hovered while a sketch plane is chosen; an unchanged plane does nothing. */
  setPreviewGrid(matrix: Matrix4 | null): void {
    const key = matrix ? matrix.elements.map((v) => v.toFixed(4)).join(',') : '';
    if (key === this.previewKey) return;
    this.previewKey = key;
    this.previewGridMatrix = matrix ? matrix.clone() : null;
    this.sketchGrid.forget();
    this.updateGroundVisibility();
    this.host.request();
  }

  /** Lets the ground grid show (when the view settings want it) or keeps it hidden (an open sketch editor). */
  setGroundVisible(on: boolean): void {
    this.groundAllowed = on;
    this.updateGroundVisibility();
    this.host.request();
  }

  private sketchGridPlane(): Matrix4 | null {
    return this.sketchGridMatrix ?? this.previewGridMatrix;
  }

  /** One grid at a time: the ground grid shows when wanted, allowed and no sketch or preview grid is up. */
  private updateGroundVisibility(): void {
    this.gridG.visible = this.gridWanted && this.groundAllowed && !this.sketchGridPlane();
  }

  /** Lays out the grids for the camera and sizes the handles to the pixel scale, before a frame is drawn. */
  beforeDraw(): void {
    const rig = this.host.camera;
    const wpp = rig.worldPerPixel();
    this.gizmoG?.scale.setScalar(GIZMO_PX * wpp);
    this.arrowG?.scale.setScalar(ARROW_PX * wpp);
    const view = Math.max(rig.width, rig.height) * wpp;
    const step = gridStep(wpp, this.unitMm);
    const light = this.host.light();
    const theme = `${light ? 'l' : 'd'}${this.host.palette()}`;
    const style = { light, unitMm: this.unitMm };
    const t = rig.controls.target;
    const look = rig.active.getWorldDirection(new Vector3());
    if (this.gridG.visible) {
      const l = groundLayout(view, rig.perspective, step, { x: t.x, y: t.z }, this.unitMm);
      this.ground.update(l, `${Math.round(Math.log2(l.extent))}|${theme}`, groundColors(), {
        ...style,
        opacity: 0.7,
        depthTest: true,
      });
      // the ground grid's own x is the world's X, its y the world's Z
      this.ground.sizeLabels(wpp, { x: look.x, y: look.z });
    }
    const plane = this.sketchGridPlane();
    this.sketchGrid.group.visible = !!plane && this.gridWanted;
    if (plane && this.gridWanted) {
      const local = t.clone().applyMatrix4(plane.clone().invert());
      const l = sketchLayout(view, step, { x: local.x, y: local.y });
      const key = `${plane.elements.map((v) => v.toFixed(4)).join(',')}|${theme}`;
      if (
        this.sketchGrid.update(l, key, sketchGridColors(light, this.userGrid), {
          ...style,
          opacity: 1,
          depthTest: false,
        })
      ) {
        this.sketchGrid.group.matrixAutoUpdate = false;
        this.sketchGrid.group.matrix.copy(plane);
        this.sketchGrid.group.updateMatrixWorld(true);
      }
      const ax = new Vector3();
      const ay = new Vector3();
      plane.extractBasis(ax, ay, new Vector3());
      this.sketchGrid.sizeLabels(wpp, { x: look.dot(ax.normalize()), y: look.dot(ay.normalize()) });
    }
  }

  /** A user grid colour is set (the sketch grid takes it instead of the theme's). */
  setUserGrid(on: boolean): void {
    this.userGrid = on;
  }

  // ---- planes ---------------------------------------------------------------------------------

  setPlanesVisible(on: boolean): void {
    this.planesG.visible = on;
    this.host.request();
  }

  /** Raises the fill of the origin or work plane of that name; the others return to rest. */
  hoverPlane(name: string | null): void {
    if (name === this.hovered) return;
    this.hovered = name;
    hoverFills([...this.originFills, ...planeFills(this.workG)], name);
    this.host.request();
  }

  /** The work planes, each a square centred on the model; the selected one in the selection colour. */
  setWorkPlanes(features: readonly WorkPlaneFeature[], selected?: string | null): void {
    this.workFeatures = [...features];
    this.workSel = selected ?? null;
    this.drawWorkPlanes();
  }

  private drawWorkPlanes(): void {
    clearGroup(this.workG);
    const box = this.host.bounds();
    const size = workPlaneSize(box);
    const center = isEmptyBox(box) ? null : boxCenter(box);
    for (const f of this.workFeatures) {
      if (!f.plane) continue;
      this.workG.add(
        planeSquare({
          plane: f.plane,
          name: f.name,
          work: f.id,
          color: f.id === this.workSel ? viewColors.select : viewColors.work,
          size,
          frame: workPlaneFrame(f.plane, center),
          centred: true,
        }),
      );
    }
    if (this.hovered) hoverFills(planeFills(this.workG), this.hovered);
    this.host.request();
  }

  /** The bodies were replaced: work planes and references sized on them are drawn again. */
  bodiesReplaced(): void {
    if (this.workFeatures.length) this.drawWorkPlanes();
    if (this.refItems.length) this.setRefGeometry(this.refItems);
  }

  // ---- sketches and reference geometry --------------------------------------------------------

  /** The finished sketches to draw, with their regions and the curves a command may pick. */
  setSketches(entries: readonly SketchEntry[]): void {
    this.sketchLayer.set(entries);
    this.host.request();
  }

  /** Shows what a click on a region does (removeOnly: Ctrl is held, a click would only remove). */
  hoverRegion(sketch: string | null, index: number | null, removeOnly = false): void {
    this.sketchLayer.hoverRegion(sketch, index, removeOnly);
    this.host.request();
  }

  /** Work axes, points, coordinate systems, 3D sketches and cosmetic threads. */
  setRefGeometry(items: readonly RefItem[]): void {
    if (!this.refG) this.host.three.add((this.refG = new Group()));
    this.refItems = [...items];
    clearGroup(this.refG);
    const found = drawRefs(this.refG, items, this.host.bounds(), this.host.lines);
    this.refPolys = pickablePolys(items);
    this.refAxes = found.refAxes;
    this.host.request();
  }

  /** Markers of points being picked, a plane offset's dimension and a rubber line. */
  setMarkers(
    points: readonly { p: V3; color: number }[],
    dim?: { a: V3; b: V3 } | null,
    rubber?: { a: V3; b: V3 } | null,
  ): void {
    if (!this.markersG) this.host.three.add((this.markersG = new Group()));
    clearGroup(this.markersG);
    drawMarkers(this.markersG, points, dim, rubber, this.host.camera.worldPerPixel(), this.host.lines);
    this.host.request();
  }

  /** The measure points (and the line between two). */
  setMeasure(points: readonly V3[]): void {
    clearGroup(this.measureG);
    drawMeasure(this.measureG, points, this.host.lines);
    this.host.request();
  }

  /** The scan meshes of the mesh environment. */
  setMeshes(meshes: readonly ScanMesh[]): void {
    if (!this.meshesG) this.host.three.add((this.meshesG = new Group()));
    drawScans(this.meshesG, meshes);
    this.host.request();
  }

  /** The box around the shown scan meshes (empty when there are none). */
  scanBounds(): Box3 {
    const box = emptyBox();
    for (const o of this.meshesG?.children ?? []) {
      if (!o.visible || !(o instanceof Mesh) || isStandIn(o)) continue;
      if (!o.geometry.boundingBox) o.geometry.computeBoundingBox();
      const bb = o.geometry.boundingBox;
      if (bb && !bb.isEmpty()) expandByPositions(box, [bb.min.x, bb.min.y, bb.min.z, bb.max.x, bb.max.y, bb.max.z]);
    }
    return box;
  }

  // ---- drag handles ---------------------------------------------------------------------------

  /** The move gizmo at a point (null removes it), with its hot handle. */
  setGizmo(at: V3 | null, hot: GizmoHandle | null = null): void {
    if (this.gizmoG) {
      this.host.three.remove(this.gizmoG);
      clearGroup(this.gizmoG);
      this.gizmoG = null;
    }
    this.gizmoAt = at ? [...at] : null;
    if (at) {
      this.gizmoG = buildGizmo(hot);
      this.gizmoG.position.set(...at);
      this.host.three.add(this.gizmoG);
    }
    this.host.request();
  }

  /** The value arrow at a point along a direction (null removes it). */
  setValueArrow(a: { at: V3; dir: V3 } | null, hot = false): void {
    if (this.arrowG) {
      this.host.three.remove(this.arrowG);
      clearGroup(this.arrowG);
      this.arrowG = null;
    }
    this.arrow = a ? { at: [...a.at], dir: [...a.dir] } : null;
    if (a) {
      this.arrowG = buildValueArrow(hot);
      this.arrowG.position.set(...a.at);
      this.arrowG.quaternion.copy(arrowQuaternion(a.dir));
      this.host.three.add(this.arrowG);
    }
    this.host.request();
  }
}
