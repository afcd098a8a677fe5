// The mesh environment's actions behind the Mesh tab and the mesh panel: import and export, the operations
// on the selected mesh, sections and fits that make features of the part, and Mesh to Solid.
import { hasKernel, loadBytes, openDialog, saveBase64 } from '../kernel/api';
import { chooseExport } from '../components/documentWrite';
import { emptySketch, finalizeSketch, newId, offsetPlane, useStore } from '../model/store';
import { ORIGIN_PLANES, type Feature, type PlaneDef, type V3 } from '../model/types';
import { fmtLenFixed, grouped, unitLabel } from '../model/units';
import { cross, dot, normalize, sub } from '../lib/vec3';
import type { SketchData } from '../sketch/types';
import { encodeBase64 } from './codec';
import {
  center,
  curvesOnward,
  decimate,
  fillHolesMessage,
  fillHolesReport,
  fitCylinder,
  fitPlane,
  flip,
  growRegion,
  holeCount,
  meshStats,
  mendTopology,
  planeCut,
  repair,
  section,
  simplify2,
  smooth,
  toStl,
  touchingParts,
  touchingPartsMessage,
  transform,
  type Mesh,
} from './ops';
import { MESH_EXTENSIONS } from './import/read';
import { readMeshFileOffThread } from './import/readInWorker';
import { useMesh, type MeshAxis, type MeshEntry } from './store';
import { errorText } from '../lib/errors';
import { lastPathComponent } from '../lib/paths';

/** How far a cylinder's region bends from triangle to triangle: less than this is a smooth surface going on. */
const CYLINDER_REGION_DEG = 25;

/** The most triangles Mesh to Solid takes: one face per triangle makes a slow solid past that. */
export const SOLID_TRIANGLE_LIMIT = 80_000;

const part = () => useStore.getState();
const toast = (text: string, level: 'info' | 'error' = 'info') => part().toast(text, level);
const fitView = () => part().requestView('fit');
const triangles = (m: Mesh) => meshStats(m).triangles;

function selectedEntry(): MeshEntry | undefined {
  const m = useMesh.getState();
  return m.meshes.find((e) => e.id === m.selected);
}

/**
 * Runs a long operation under its label: the label shows, 20 ms pass so the page can draw it, and a
 * failure ends in a toast. One runs at a time, so two results never race to replace the same mesh.
 */
export async function underBusy(label: string, run: () => Promise<void> | void): Promise<void> {
  const running = useMesh.getState().busy;
  if (running) {
    toast(`${running} is still running - wait for it to finish`, 'error');
    return;
  }
  useMesh.setState({ busy: label });
  try {
    await new Promise((r) => setTimeout(r, 20));
    await run();
  } catch (e) {
    toast(`${label} failed: ${errorText(e)}`, 'error');
  } finally {
    useMesh.setState({ busy: null });
  }
}

/** An operation on the selected mesh that replaces it; nothing without a selection. */
function onSelected(label: string | null, op: (mesh: Mesh) => Promise<Mesh | null> | Mesh | null): Promise<void> {
  const entry = selectedEntry();
  if (!entry) return Promise.resolve();
  const apply = async () => {
    const out = await op(entry.mesh);
    if (out) useMesh.getState().replaceMesh(entry.id, out);
  };
  return label ? underBusy(label, apply) : apply();
}

/** Inserts a feature at the end-of-part marker as one undo step of the part. */
function insertFeature(feature: Feature): void {
  part().insertFeature(feature);
}

const AXES: Record<MeshAxis, V3> = { X: [1, 0, 0], Y: [0, 1, 0], Z: [0, 0, 1] };

/** The cut plane of the parameters: normal to the axis (against it with flip), at the offset along it. */
export function cutPlane(axis: MeshAxis, offset: number, flipped: boolean): { origin: V3; normal: V3 } {
  const a = AXES[axis];
  return { origin: [a[0] * offset, a[1] * offset, a[2] * offset], normal: flipped ? [-a[0], -a[1], -a[2]] : a };
}

/** The section plane: the origin plane normal to the axis, moved by the offset. */
export function sectionPlane(axis: MeshAxis, offset: number): PlaneDef {
  const base = ORIGIN_PLANES[axis === 'X' ? 'YZ' : axis === 'Y' ? 'XZ' : 'XY'];
  return offsetPlane(base, offset);
}

/** The section's polylines as an editable sketch in the plane: points and lines, closed loops closed. */
export function sectionSketch(polylines: V3[][], plane: PlaneDef, tolerance: number): SketchData {
  const sketch = emptySketch();
  const x = normalize(plane.xDir);
  const y = normalize(cross(plane.normal, x));
  for (const line of polylines) {
    let pts = line.map((p) => {
      const d = sub(p, plane.origin);
      return [dot(d, x), dot(d, y)] as [number, number];
    });
    const [f, l] = [pts[0], pts[pts.length - 1]];
    const closed = Math.hypot(f[0] - l[0], f[1] - l[1]) < tolerance;
    pts = simplify2(pts, tolerance);
    if (closed && pts.length > 2) pts = pts.slice(0, -1);
    if (pts.length < 2) continue;
    const ids = pts.map(([px, py]) => {
      const id = newId('p');
      sketch.points.push({ id, x: px, y: py });
      return id;
    });
    const join = (a: string, b: string) => sketch.entities.push({ id: newId('e'), kind: 'line', p1: a, p2: b });
    for (let i = 0; i + 1 < ids.length; i++) join(ids[i], ids[i + 1]);
    if (closed && ids.length > 2) join(ids[ids.length - 1], ids[0]);
  }
  return sketch;
}

/** The x direction of a fitted plane: across world Y, or across X when the plane is nearly level. */
export function fittedXDir(normal: V3): V3 {
  const up: V3 = Math.abs(normal[1]) >= 0.9 ? [1, 0, 0] : [0, 1, 0];
  return normalize(cross(up, normal));
}

/** A file the user picks in a plain browser page, without the desktop core. */
function pickInPage(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = MESH_EXTENSIONS.map((e) => `.${e}`).join(',');
    input.addEventListener('change', () => resolve(input.files?.length === 1 ? input.files[0] : null));
    input.addEventListener('cancel', () => resolve(null));
    input.click();
  });
}

/** Reads, checks and adds a mesh file; a file that cannot be read adds nothing. */
export async function importBytes(name: string, load: () => Promise<ArrayBuffer>): Promise<void> {
  await underBusy('Import', async () => {
    let shown: unknown = null;
    // the share read so far, on the status line unless it tells something else
    const progress = (done: number) => {
      const now = part().message;
      if (now !== null && now !== shown) return;
      toast(`Importing ${name}… ${Math.floor(done * 100)} %`);
      shown = part().message;
    };
    const { mesh, holes, shaded } = await readMeshFileOffThread(name, await load(), progress);
    useMesh.getState().addMesh(name, mesh, { holes, ...(shaded ? { shaded } : {}) });
    toast(`${name}: ${grouped(triangles(mesh))} triangles, ${grouped(holes)} hole(s)`);
    fitView();
  });
}

export const meshActions = {
  async importFile(): Promise<void> {
    if (!hasKernel()) {
      const file = await pickInPage();
      if (file) await importBytes(file.name, () => file.arrayBuffer());
      return;
    }
    const extensions = MESH_EXTENSIONS.flatMap((e) => [e, e.toUpperCase()]);
    const path = await openDialog({ title: 'Import Mesh', filters: [{ name: 'Mesh / scan / model', extensions }] });
    // cancelled, or several files chosen
    if (typeof path !== 'string' || !path) return;
    await importBytes(lastPathComponent(path), () => loadBytes(path));
  },

  async exportStl(): Promise<void> {
    if (!hasKernel()) {
      toast('Saving needs the desktop app', 'error');
      return;
    }
    const entry = selectedEntry();
    if (!entry) return;
    const defaultPath = `${entry.name.replace(/\.[^./\\]*$/, '')}.stl`;
    const target = await chooseExport({
      title: 'Export STL',
      defaultPath,
      filters: [{ name: 'STL', extensions: ['stl'] }],
    });
    if (!target) return;
    try {
      await saveBase64(target.path, encodeBase64(toStl(entry.mesh)));
      target.written();
      toast('STL saved');
    } catch (e) {
      toast(`Export failed: ${errorText(e)}`, 'error');
    }
  },

  repair: () =>
    onSelected('Repair', (mesh) => {
      const welded = repair(mesh);
      const removed = triangles(mesh) - triangles(welded);
      // then what keeps holes from closing: edges of three or more triangles, and windings that disagree
      const { mesh: out, split, turned, crowded } = mendTopology(welded);
      const mended = [
        ...(split ? [`${grouped(split)} non-manifold edge(s) split`] : []),
        ...(turned ? [`${grouped(turned)} triangle(s) turned to agree with their neighbours`] : []),
        // what Repair leaves that still keeps Mesh to Solid from making a solid
        ...(crowded ? [`${grouped(crowded)} edge(s) of three or more triangles left where parts touch`] : []),
      ];
      toast(
        [
          `Repaired: ${grouped(removed)} bad/noise triangles removed`,
          ...mended,
          `${grouped(holeCount(out))} hole(s) left`,
        ].join(', '),
      );
      return out;
    }),

  decimate: () =>
    onSelected('Reduce', async (mesh) => {
      const out = await decimate(mesh, useMesh.getState().params.reduce);
      toast(`Reduced to ${grouped(triangles(out))} triangles`);
      return out;
    }),

  smooth: () => onSelected('Smooth', (mesh) => smooth(mesh, useMesh.getState().params.smoothIter)),

  fillHoles: () =>
    onSelected('Fill holes', (mesh) => {
      const report = fillHolesReport(mesh);
      toast(fillHolesMessage(report, grouped));
      return report.filled ? report.mesh : null;
    }),

  flipNormals: () => onSelected(null, flip),

  remove(): void {
    const entry = selectedEntry();
    if (entry) useMesh.getState().removeMesh(entry.id);
  },

  async center(): Promise<void> {
    await onSelected(null, center);
    fitView();
  },

  async scale(): Promise<void> {
    const k = useMesh.getState().params.scale;
    if (!(Number.isFinite(k) && k > 0)) return;
    await onSelected(null, (mesh) => transform(mesh, ([x, y, z]) => [x * k, y * k, z * k]));
    fitView();
  },

  planeCut: () =>
    onSelected('Plane cut', (mesh) => {
      const { axis, offset, flip: flipped } = useMesh.getState().params;
      const { origin, normal } = cutPlane(axis, offset, flipped);
      const out = planeCut(mesh, origin, normal);
      // a cut that keeps nothing would leave an empty body in the list
      if (triangles(out) === 0) {
        toast('Nothing of the mesh lies on the kept side of the plane - change the offset or flip the side', 'error');
        return null;
      }
      return out;
    }),

  sectionToSketch: () =>
    onSelected('Section', (mesh) => {
      const { axis, offset, tolerance } = useMesh.getState().params;
      const plane = sectionPlane(axis, offset);
      const polylines = section(mesh, plane.origin, plane.normal);
      if (!polylines.length) {
        toast('The plane does not cut the mesh - change the offset', 'error');
        return null;
      }
      const sketch = sectionSketch(polylines, plane, tolerance);
      const count = part().features.filter((f) => f.type === 'sketch').length;
      const feature = finalizeSketch(
        { id: newId(), name: `ScanSection${count + 1}`, type: 'sketch', plane, sketch, geom: [], regions: [] },
        sketch,
      );
      insertFeature(feature);
      const lines = sketch.entities.length;
      toast(
        `Section sketch created: ${grouped(lines)} lines, ${grouped(feature.regions.length)} closed profile(s) - edit it like any sketch`,
      );
      return null;
    }),

  fitPlane(): void {
    useMesh.setState({ fit: 'plane' });
    toast('Click on a flat area of the scan');
  },

  fitCylinder(): void {
    useMesh.setState({ fit: 'cylinder' });
    toast('Click on a cylindrical area of the scan (shaft or hole)');
  },

  fitAt(id: string, triangle: number): void {
    const kind = useMesh.getState().fit;
    useMesh.setState({ fit: null });
    const entry = useMesh.getState().meshes.find((m) => m.id === id);
    if (!entry || !kind) return;
    const mesh = entry.mesh;
    if (!(Number.isInteger(triangle) && triangle >= 0 && triangle < triangles(mesh))) {
      toast('Pick a triangle on the scan', 'error');
      return;
    }
    const unit = unitLabel();
    const count = part().features.length;
    if (kind === 'plane') {
      const region = growRegion(mesh, triangle, 6);
      if (region.length < 3) {
        // a flat face of one or two triangles between creases is flat enough: it is too small to fit to
        const curved = curvesOnward(mesh, region, CYLINDER_REGION_DEG);
        toast(
          curved ? 'That area is not flat enough to fit a plane' : 'Too few triangles in that area to fit a plane',
          'error',
        );
        return;
      }
      const fit = fitPlane(mesh, region);
      const plane: PlaneDef = { origin: fit.origin, xDir: fittedXDir(fit.normal), normal: fit.normal };
      insertFeature({ id: newId(), name: `ScanPlane${count + 1}`, type: 'workPlane', base: plane, offset: 0, plane });
      toast(`Plane fitted to ${grouped(region.length)} triangles · flatness RMS ${fmtLenFixed(fit.rms, 3)} ${unit}`);
      return;
    }
    const region = growRegion(mesh, triangle, CYLINDER_REGION_DEG);
    if (region.length < 12) {
      toast('Too few triangles in that area to fit a cylinder', 'error');
      return;
    }
    const fit = fitCylinder(mesh, region);
    if (!(Number.isFinite(fit.radius) && fit.radius > 0)) {
      toast('No cylinder found there - click on a shaft or bore', 'error');
      return;
    }
    const d = 2 * fit.radius;
    insertFeature({
      id: newId(),
      name: `ScanAxis Ø${d.toFixed(2)}`,
      type: 'workAxis',
      origin: fit.origin,
      dir: fit.axis,
    });
    toast(
      `Cylinder Ø${fmtLenFixed(d, 3)} ${unit} fitted to ${grouped(region.length)} triangles · RMS ${fmtLenFixed(fit.rms, 3)} ${unit}`,
    );
  },

  toSolid(): void {
    const entry = selectedEntry();
    if (!entry) return;
    const n = triangles(entry.mesh);
    if (n > SOLID_TRIANGLE_LIMIT) {
      toast(`${grouped(n)} triangles is too many for a solid - Reduce to below 80 000 first`, 'error');
      return;
    }
    if (n === 0) {
      toast('The mesh has no triangles to make a solid of', 'error');
      return;
    }
    if (holeCount(entry.mesh) > 0) {
      toast('The mesh has holes - use Fill Holes first', 'error');
      return;
    }
    const touch = touchingParts(entry.mesh);
    if (touch.crowded > 0) {
      toast(touchingPartsMessage(touch, grouped), 'error');
      return;
    }
    insertFeature({ id: newId(), name: `${entry.name} solid`, type: 'meshSolid', mesh: entry.id });
    toast('Mesh converted to a solid body (this can take a moment)');
  },
};
