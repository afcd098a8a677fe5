// The data of a glTF file as its JSON describes it: each buffer's bytes (a GLB's binary chunk or a data
// URI), and every buffer view and accessor checked to lie inside them, with every triangle index naming
// a vertex of its primitive, before a loader reads any of it.
import { decodeBase64 } from '../codec';
import { CUT_SHORT } from './limits';

export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;
export const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
/** A whole number of the JSON, or the fallback when absent; anything else is a broken file. */
export function whole(v: unknown, what: string, fallback?: number): number {
  if (v === undefined && fallback !== undefined) return fallback;
  if (typeof v !== 'number' || !Number.isSafeInteger(v) || v < 0)
    throw new Error(`the glTF file's ${what} is not a count of bytes or items`);
  return v;
}

/** The bytes of a data URI (Base64 or percent-encoded). */
export function dataUriBytes(uri: string): Uint8Array {
  const comma = uri.indexOf(',');
  if (!/^data:/i.test(uri) || comma < 0) throw new Error('the glTF file has a buffer that is not a data URI');
  const head = uri.slice(5, comma);
  const body = uri.slice(comma + 1);
  return /;base64$/i.test(head) ? decodeBase64(body) : new TextEncoder().encode(decodeURIComponent(body));
}

/**
 * Each buffer's bytes: a buffer without a URI is the GLB's binary chunk (a GLB cut before it has none). A
 * buffer that holds fewer bytes than its byteLength names means the file was cut short.
 */
export function gltfBuffers(json: unknown, bin: Uint8Array | undefined): Uint8Array[] {
  return list(isRecord(json) ? json.buffers : undefined).map((b, i) => {
    const buffer = isRecord(b) ? b : {};
    const data = typeof buffer.uri === 'string' ? dataUriBytes(buffer.uri) : bin;
    const length = whole(buffer.byteLength, `buffer ${i}'s byteLength`);
    if (!data) throw new Error(`the glTF file's buffer ${i} carries no data`);
    if (data.length < length) throw new Error(CUT_SHORT);
    return data.subarray(0, length);
  });
}

const COMPONENT_BYTES: Readonly<Record<number, number>> = { 5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4 };
const TYPE_COMPONENTS: Readonly<Record<string, number>> = {
  SCALAR: 1,
  VEC2: 2,
  VEC3: 3,
  VEC4: 4,
  MAT2: 4,
  MAT3: 9,
  MAT4: 16,
};

interface Placed {
  /** the bytes of its buffer view */
  data: Uint8Array;
  offset: number;
  stride: number;
  count: number;
  component: number;
}

interface View {
  data: Uint8Array;
  stride: number;
}

/** Each buffer view's bytes, every one checked to lie inside its buffer. */
function placeViews(json: Record<string, unknown>, buffers: Uint8Array[]): View[] {
  return list(json.bufferViews).map((v, i) => {
    const view = isRecord(v) ? v : {};
    const buffer = buffers[whole(view.buffer, `buffer view ${i}'s buffer`)];
    if (!buffer) throw new Error(`the glTF file's buffer view ${i} names a buffer it does not have`);
    const from = whole(view.byteOffset, `buffer view ${i}'s byteOffset`, 0);
    const length = whole(view.byteLength, `buffer view ${i}'s byteLength`);
    if (from + length > buffer.length) throw new Error(`the glTF file's buffer view ${i} runs past its buffer`);
    return { data: buffer.subarray(from, from + length), stride: whole(view.byteStride, 'byteStride', 0) };
  });
}

/** `count` items of `component` bytes each, one per `stride` bytes from `offset`, checked to lie in the view. */
function placeIn(
  views: View[],
  at: unknown,
  offset: number,
  count: number,
  component: number,
  size: number,
  what: string,
  packed = false,
): Placed {
  const view = views[whole(at, `${what}'s bufferView`)];
  if (!view) throw new Error(`the glTF file's ${what} names a buffer view it does not have`);
  const stride = packed ? size : view.stride || size;
  if (count > 0 && offset + (count - 1) * stride + size > view.data.length)
    throw new Error(`the glTF file's ${what} runs past its buffer view`);
  return { data: view.data, offset, stride, count, component };
}

/**
 * The sparse part of accessor `n`, checked: it replaces at most the accessor's own items, and its indices and
 * values lie inside their buffer views (a count of a billion in a few bytes of JSON is refused here).
 */
function placeSparse(
  accessor: Record<string, unknown>,
  n: number,
  views: View[],
): { where: Placed; values: Placed } | null {
  if (!isRecord(accessor.sparse)) return null;
  const sparse = accessor.sparse;
  const what = `accessor ${n}'s sparse`;
  const count = whole(accessor.count, `accessor ${n}'s count`);
  const items = whole(sparse.count, `${what} count`);
  if (items > count)
    throw new Error(`the glTF file's ${what} count is ${items}, more than the accessor's ${count} items`);
  const at = isRecord(sparse.indices) ? sparse.indices : {};
  const to = isRecord(sparse.values) ? sparse.values : {};
  const { item } = itemBytes(accessor, n);
  // sparse runs are tightly packed, whatever stride their views give
  const run = (ref: Record<string, unknown>, component: number, size: number, part: string) =>
    placeIn(
      views,
      ref.bufferView,
      whole(ref.byteOffset, `${what} ${part}' byteOffset`, 0),
      items,
      component,
      size,
      `${what} ${part}`,
      true,
    );
  const indexBytes = componentBytes(at.componentType, `${what} indices`);
  return {
    where: run(at, indexBytes, indexBytes, 'indices'),
    values: run(to, componentBytes(accessor.componentType, `accessor ${n}`), item, 'values'),
  };
}

/** Where each accessor's items lie, every one checked to fit its buffer view, and each view its buffer. */
function placeAccessors(json: Record<string, unknown>, views: View[]): (Placed | null)[] {
  return list(json.accessors).map((a, n) => {
    const accessor = isRecord(a) ? a : {};
    placeSparse(accessor, n, views);
    // an accessor without a view holds zeros
    if (accessor.bufferView === undefined) return null;
    const { component, item } = itemBytes(accessor, n);
    const offset = whole(accessor.byteOffset, `accessor ${n}'s byteOffset`, 0);
    const count = whole(accessor.count, `accessor ${n}'s count`);
    return placeIn(views, accessor.bufferView, offset, count, component, item, `accessor ${n}`);
  });
}

/** The bytes of one component and of one item of accessor `n`. */
export function itemBytes(accessor: Record<string, unknown>, n: number): { component: number; item: number } {
  const component = componentBytes(accessor.componentType, `accessor ${n}`);
  const components = TYPE_COMPONENTS[accessor.type as string];
  if (!components) throw new Error(`the glTF file's accessor ${n} has a type it does not describe`);
  return { component, item: component * components };
}

/** The bytes of a component type the format names. */
function componentBytes(type: unknown, what: string): number {
  const bytes = COMPONENT_BYTES[type as number];
  if (!bytes) throw new Error(`the glTF file's ${what} has a type it does not describe`);
  return bytes;
}

/** The unsigned whole number at item `k` of a placed run. */
function itemOf(p: Placed, view: DataView, k: number): number {
  const at = p.offset + k * p.stride;
  return p.component === 1
    ? view.getUint8(at)
    : p.component === 2
      ? view.getUint16(at, true)
      : view.getUint32(at, true);
}

const viewOf = (p: Placed) => new DataView(p.data.buffer, p.data.byteOffset, p.data.length);

/**
 * The values of an index accessor as a reader sees them: its items (zeros without a buffer view), with the
 * items its sparse part names replaced by the sparse values.
 */
function indexValues(accessor: Record<string, unknown>, n: number, base: Placed | null, views: View[]): Uint32Array {
  const count = whole(accessor.count, `accessor ${n}'s count`);
  const values = new Uint32Array(count);
  if (base) {
    const view = viewOf(base);
    for (let k = 0; k < count; k++) values[k] = itemOf(base, view, k);
  }
  const sparse = placeSparse(accessor, n, views);
  if (!sparse) return values;
  const what = `accessor ${n}'s sparse`;
  const items = sparse.where.count;
  const where = sparse.where;
  const replaced = sparse.values;
  const whereView = viewOf(where);
  const valueView = viewOf(replaced);
  for (let i = 0; i < items; i++) {
    const k = itemOf(where, whereView, i);
    if (k >= count) throw new Error(`the glTF file's ${what} replaces item ${k} of ${count}`);
    values[k] = itemOf(replaced, valueView, i);
  }
  return values;
}

/**
 * Checks that the file's data lies inside its buffers and that every index of a primitive names one of the
 * primitive's vertices: "accessor N names vertex K of M", N the index accessor's number in the file. Sparse
 * index accessors are checked with their sparse values in place.
 */
export function checkGltfData(json: unknown, buffers: Uint8Array[]): void {
  if (!isRecord(json)) return;
  const views = placeViews(json, buffers);
  const placed = placeAccessors(json, views);
  const accessors = list(json.accessors);
  for (const mesh of list(json.meshes)) {
    for (const p of list(isRecord(mesh) ? mesh.primitives : undefined)) {
      if (!isRecord(p) || !isRecord(p.attributes) || p.indices === undefined) continue;
      const position = accessors[p.attributes.POSITION as number];
      const n = p.indices as number;
      const accessor = accessors[n];
      if (!isRecord(position) || !isRecord(accessor)) continue;
      const vertices = position.count as number;
      const base = placed[n] ?? null;
      const missing = (v: number) => new Error(`accessor ${n} names vertex ${v} of ${vertices}`);
      if (base && !isRecord(accessor.sparse)) {
        // read in place: a large model's indices are not copied
        const view = viewOf(base);
        for (let k = 0; k < base.count; k++)
          if (itemOf(base, view, k) >= vertices) throw missing(itemOf(base, view, k));
        continue;
      }
      const values = indexValues(accessor, n, base, views);
      const bad = values.findIndex((v) => v >= vertices);
      if (bad >= 0) throw missing(values[bad]);
    }
  }
}
