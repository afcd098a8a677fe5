// The core's rebuild, project and export commands, each fed the kernel document of a feature list.
import { hasKernel, invoke } from './api';
import { kernelDocument } from './doc';
import { placeDocumentError } from './documentErrors';
import { parseRebuild, type RebuildResult } from './bundle';
import type { Feature, V3 } from '../model/types';
import { errorText } from '../lib/errors';

/** Calls a command with the kernel document of the features; a fault the core finds in it is told at its feature. */
async function withDocument<T>(command: string, features: Feature[], args: Record<string, unknown> = {}): Promise<T> {
  const doc = kernelDocument(features);
  try {
    return await invoke<T>(command, { doc: doc.text, ...args });
  } catch (e) {
    const placed = placeDocumentError(errorText(e), doc);
    throw placed === errorText(e) ? e : new Error(placed, { cause: e });
  }
}

function toBytes(answer: unknown): ArrayBuffer | ArrayBufferView {
  if (answer instanceof ArrayBuffer || ArrayBuffer.isView(answer)) return answer;
  throw new Error('the rebuild answer is not a byte buffer');
}

/** Rebuilds a feature list in the core; outside the desktop program every feature is ok and nothing is built. */
export async function rebuild(features: Feature[]): Promise<RebuildResult> {
  if (!hasKernel()) return { features: features.map((f) => ({ id: f.id, ok: true })), bodies: [], meshes: [] };
  return parseRebuild(toBytes(await withDocument('rebuild', features)));
}

export interface ViewRequest {
  dir: V3;
  x: V3;
  section?: { origin: V3 };
}

/**
 * One projected drawing view: [line kind, polyline] pairs, and the error of a view that failed. A part's views
 * also say per line what it was drawn from: [body key, edge name, name of the corner at its first point, at its
 * last point] (null where there is none), and, where some of these names hold a place in a list, which ones (1 the
 * edge's, 2 the first corner's, 4 the last corner's, added); or null.
 */
export interface ViewLines {
  lines: [number, [number, number][]][];
  error: string | null;
  names?: ([string, string | null, string | null, string | null, number?] | null)[];
}

export async function projectViews(features: Feature[], views: ViewRequest[]): Promise<ViewLines[]> {
  return withDocument<ViewLines[]>('project_views', features, { views });
}

export interface ExportExtra {
  name?: string;
  names?: string[];
  colors?: ([number, number, number] | null)[];
}

export async function exportModel(
  features: Feature[],
  path: string,
  format: 'step' | 'iges' | 'stl',
  extra: ExportExtra = {},
): Promise<void> {
  await withDocument('export_model', features, {
    path,
    format,
    name: extra.name ?? null,
    names: extra.names ?? null,
    colors: extra.colors ?? null,
  });
}
