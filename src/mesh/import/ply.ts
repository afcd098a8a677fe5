// PLY files (text and both binary byte orders) into meshes: the vertices' x, y and z and the faces' vertex
// lists, fanned into triangles. The element counts of the header must match the data that follows it.
import {
  CUT_SHORT,
  maxVertices,
  noSuchVertex,
  tooManyTriangles,
  tooManyVertices,
  type ImportLimits,
  type ReadMesh,
} from './limits';

type Scalar = 'int8' | 'uint8' | 'int16' | 'uint16' | 'int32' | 'uint32' | 'float32' | 'float64';

const TYPES: Readonly<Record<string, Scalar>> = {
  char: 'int8',
  int8: 'int8',
  uchar: 'uint8',
  uint8: 'uint8',
  short: 'int16',
  int16: 'int16',
  ushort: 'uint16',
  uint16: 'uint16',
  int: 'int32',
  int32: 'int32',
  uint: 'uint32',
  uint32: 'uint32',
  float: 'float32',
  float32: 'float32',
  double: 'float64',
  float64: 'float64',
};

const SIZE: Readonly<Record<Scalar, number>> = {
  int8: 1,
  uint8: 1,
  int16: 2,
  uint16: 2,
  int32: 4,
  uint32: 4,
  float32: 4,
  float64: 8,
};

interface Property {
  name: string;
  type: Scalar;
  /** the type of a list's length; absent for a single value */
  count?: Scalar;
}

interface Element {
  name: string;
  count: number;
  props: Property[];
}

interface Header {
  format: 'ascii' | 'binary_little_endian' | 'binary_big_endian';
  elements: Element[];
  /** where the data starts */
  body: number;
}

const NOT_PLY = 'not a PLY file: it does not start with "ply"';

/** How the file names an element's rows in a text: "vertices", "faces", or the name with an "s". */
const plural = (name: string) => (name === 'vertex' ? 'vertices' : `${name}s`);

export function countMismatch(element: string, named: number, held: number): string {
  return `the PLY file's header names ${named} ${plural(element)}, the file holds ${held}`;
}

function readHeader(bytes: Uint8Array): Header {
  const head = String.fromCharCode(...bytes.subarray(0, Math.min(bytes.length, 4)));
  if (!/^ply\s/.test(head)) throw new Error(NOT_PLY);
  const lines: string[] = [];
  let at = 0;
  for (;;) {
    const end = bytes.indexOf(0x0a, at);
    if (end < 0) throw new Error(`${CUT_SHORT}: its header has no end_header line`);
    const line = new TextDecoder('latin1').decode(bytes.subarray(at, end)).trim();
    at = end + 1;
    if (line === 'end_header') break;
    lines.push(line);
  }
  let format: Header['format'] | undefined;
  const elements: Element[] = [];
  for (const line of lines.slice(1)) {
    const w = line.split(/\s+/);
    if (w[0] === 'format') {
      if (w[1] !== 'ascii' && w[1] !== 'binary_little_endian' && w[1] !== 'binary_big_endian')
        throw new Error(`the PLY file's format "${w[1]}" is not ascii, binary_little_endian or binary_big_endian`);
      format = w[1];
    } else if (w[0] === 'element') {
      const count = Number(w[2]);
      if (!Number.isSafeInteger(count) || count < 0)
        throw new Error(`the PLY file's header gives "${w[2]}" as the number of ${plural(w[1])}`);
      elements.push({ name: w[1], count, props: [] });
    } else if (w[0] === 'property') {
      const element = elements[elements.length - 1];
      const list = w[1] === 'list';
      const type = TYPES[list ? w[3] : w[1]];
      const count = list ? TYPES[w[2]] : undefined;
      if (!element || !type || (list && !count))
        throw new Error(`the PLY file's header has a property it does not describe: "${line}"`);
      element.props.push({ name: w[list ? 4 : 2], type, count });
    }
  }
  if (!format) throw new Error("the PLY file's header names no format");
  return { format, elements, body: at };
}

/** The rows of one element, each the values of its properties in order (a list as its items). */
type Row = number[][];

interface Reader {
  /** One row of the element, or null when the data ends or does not fit the element. */
  row(e: Element): Row | null;
  /** Whether nothing but white space is left. */
  done(): boolean;
  /** Back to a position a row started from. */
  mark(): number;
  reset(at: number): void;
}

const isInteger = (t: Scalar) => t !== 'float32' && t !== 'float64';

// How C libraries print a value that is not a finite number: "nan", "-nan(ind)", "inf", "-infinity", and the
// Windows runtime's "1.#QNAN", "-1.#IND00", "1.#INF".
const NOT_FINITE = /^[+-]?(nan(\([^)]*\))?|inf(inity)?|\d*\.?\d*#(q?nan|snan|ind|inf)\d*)$/i;

/** Text rows: one line per row, its words the values. */
function textReader(bytes: Uint8Array, body: number): Reader {
  const lines = new TextDecoder('latin1')
    .decode(bytes.subarray(body))
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l.length > 0);
  let at = 0;
  return {
    row(e) {
      if (at >= lines.length) return null;
      const words = lines[at].split(/\s+/);
      const row: Row = [];
      let w = 0;
      let fits = true;
      const value = (t: Scalar) => {
        const word = words[w++] ?? '';
        // a value that is not a finite number is a value all the same, its row read as a row (the coordinate is
        // refused later with the others that are not finite numbers)
        const v = !isInteger(t) && NOT_FINITE.test(word) ? NaN : Number(word);
        if (isInteger(t) ? !Number.isInteger(v) : Number.isNaN(v) && !NOT_FINITE.test(word)) fits = false;
        return v;
      };
      for (const p of e.props) {
        if (p.count) {
          const n = value(p.count);
          if (!fits || n < 0 || w + n > words.length) return null;
          row.push(Array.from({ length: n }, () => value(p.type)));
        } else row.push([value(p.type)]);
      }
      // a row of another shape, or words that are not numbers of the property's kind
      if (!fits || w !== words.length) return null;
      at++;
      return row;
    },
    done: () => at >= lines.length,
    mark: () => at,
    reset: (to) => (at = to),
  };
}

/** One binary value of a type at a byte, in the file's byte order. */
function valueAt(view: DataView, t: Scalar, at: number, little: boolean): number {
  switch (t) {
    case 'int8':
      return view.getInt8(at);
    case 'uint8':
      return view.getUint8(at);
    case 'int16':
      return view.getInt16(at, little);
    case 'uint16':
      return view.getUint16(at, little);
    case 'int32':
      return view.getInt32(at, little);
    case 'uint32':
      return view.getUint32(at, little);
    case 'float32':
      return view.getFloat32(at, little);
    case 'float64':
      return view.getFloat64(at, little);
  }
}

/** Binary rows: the values one after another in the file's byte order. */
function binaryReader(bytes: Uint8Array, body: number, little: boolean): Reader {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  let at = body;
  const get = (t: Scalar): number => {
    const o = at;
    at += SIZE[t];
    return valueAt(view, t, o, little);
  };
  return {
    row(e) {
      const start = at;
      const row: Row = [];
      for (const p of e.props) {
        if (p.count) {
          if (at + SIZE[p.count] > bytes.length) return ((at = start), null);
          const n = get(p.count);
          if (n < 0 || at + n * SIZE[p.type] > bytes.length) return ((at = start), null);
          row.push(Array.from({ length: n }, () => get(p.type)));
        } else {
          if (at + SIZE[p.type] > bytes.length) return ((at = start), null);
          row.push([get(p.type)]);
        }
      }
      return row;
    },
    done: () => at >= bytes.length,
    mark: () => at,
    reset: (to) => (at = to),
  };
}

/** How many more rows of the element follow, up to the end of what fits it. */
function runOf(reader: Reader, e: Element): number {
  // rows without properties take no bytes: there is nothing to count
  if (e.props.length === 0) return 0;
  let n = 0;
  while (reader.row(e)) n++;
  return n;
}

/** Which property of a face lists its corners; -1 when none does. */
const cornersOf = (face: Element) => face.props.findIndex((p) => p.count && /^vertex_ind(ex|ices)$/.test(p.name));

// how many rows the search for a binary file's true vertex count reads at most
const SEARCH_ROWS = 20_000_000;

/**
 * The vertex count a binary file of vertices followed by faces really holds: the one count after which exactly
 * the faces the header names follow, each of at least three corners naming one of those vertices, up to the
 * end of the file.
 * Null when the file is of another shape, when no count or several fit, or when the search runs too long.
 * (A binary file's rows have no shape of their own, so its vertex count is only told by what follows.)
 */
function binaryVertexCount(bytes: Uint8Array, header: Header): number | null {
  const [vertex, face] = header.elements;
  if (header.format === 'ascii' || header.elements.length !== 2 || vertex.name !== 'vertex' || face.name !== 'face')
    return null;
  const corners = cornersOf(face);
  if (corners < 0 || vertex.props.some((p) => p.count)) return null;
  const row = vertex.props.reduce((n, p) => n + SIZE[p.type], 0);
  const little = header.format === 'binary_little_endian';
  const rest = bytes.length - header.body;
  // without faces the vertices are the rest of the file
  if (face.count === 0) return rest % row === 0 ? rest / row : null;
  const firstCorner = firstCornerAt(bytes, face, corners, little);
  // the faces fill the rest of the file, so each count leaves room for them, each of its smallest and
  // largest size (three corners; as many as its list count can say)
  const [least, most] = faceRowBytes(face, corners);
  const from = Math.max(0, Math.ceil((rest - face.count * most) / row));
  const to = Math.floor((rest - face.count * least) / row);
  let budget = SEARCH_ROWS;
  let found: number | null = null;
  for (let m = from; m <= to; m++) {
    // most counts fail on the first face's first corner: told without reading the face
    const v = firstCorner(header.body + m * row);
    if (v === null) break;
    if (!(v >= 0 && v < m)) continue;
    const reader = binaryReader(bytes, header.body + m * row, little);
    let fits = true;
    for (let r = 0; fits && r < face.count; r++) {
      const values = reader.row(face);
      if (!values || --budget < 0) fits = false;
      else fits = values[corners].length >= 3 && values[corners].every((v) => v >= 0 && v < m);
    }
    if (budget < 0) return null;
    if (fits && reader.done()) {
      if (found !== null) return null;
      found = m;
    }
  }
  return found;
}

/** The fewest and most bytes a binary face row with at least three corners takes (Infinity: no bound). */
function faceRowBytes(face: Element, corners: number): [number, number] {
  let least = 0;
  let most = 0;
  face.props.forEach((p, i) => {
    if (!p.count) {
      least += SIZE[p.type];
      most += SIZE[p.type];
      return;
    }
    // a list count of four bytes or more can say more items than any file holds
    const items = SIZE[p.count] < 4 ? 2 ** (8 * SIZE[p.count]) - 1 : Infinity;
    least += SIZE[p.count] + (i === corners ? 3 * SIZE[p.type] : 0);
    most += SIZE[p.count] + items * SIZE[p.type];
  });
  return [least, most];
}

/**
 * Reads the first corner of a face row starting at a byte: null when the file ends before that corner's
 * list count, -1 when the list has fewer than three corners or runs past the end. Where properties of
 * varying length come before the corners, every row is read whole instead (the corner given as 0).
 */
function firstCornerAt(
  bytes: Uint8Array,
  face: Element,
  corners: number,
  little: boolean,
): (at: number) => number | null {
  const before = face.props.slice(0, corners);
  const list = face.props[corners];
  if (before.some((p) => p.count) || !list.count) return () => 0;
  const offset = before.reduce((n, p) => n + SIZE[p.type], 0);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const read = (t: Scalar, at: number) => valueAt(view, t, at, little);
  const countType = list.count;
  return (at) => {
    const start = at + offset;
    if (start + SIZE[countType] > bytes.length) return null;
    const n = read(countType, start);
    const first = start + SIZE[countType];
    if (!(n >= 3) || first + n * SIZE[list.type] > bytes.length) return -1;
    return read(list.type, first);
  };
}

/** The count mismatch of a binary file whose vertex count is what is wrong; null when that is not found. */
function vertexMismatch(bytes: Uint8Array, header: Header): string | null {
  const vertices = binaryVertexCount(bytes, header);
  const named = header.elements[0].count;
  return vertices !== null && vertices !== named ? countMismatch('vertex', named, vertices) : null;
}

/**
 * Whether the data after the header is long enough for the rows the header names, each of its smallest
 * size: a binary row the bytes of its values (lists empty), a text row a digit and a blank per value.
 */
function countsFit(header: Header, bytes: number): boolean {
  const text = header.format === 'ascii';
  const rowBytes = (e: Element) => e.props.reduce((n, p) => n + (text ? 2 : SIZE[p.count ?? p.type]), 0);
  const need = header.elements.reduce((n, e) => n + e.count * rowBytes(e), 0);
  // the last value of a text needs no blank after it
  return need <= bytes - header.body + (text ? 1 : 0);
}

/**
 * A PLY file's vertices and triangles (faces of more than three corners fanned). Each element must hold as
 * many rows as the header names: one short, or one followed by more rows of its shape, fails with both counts.
 * Nothing is allocated for the vertices until the file is known to be long enough for the counts its header
 * names, so a header that names billions of rows is refused by what the file holds, at once.
 */
export function readPly(bytes: Uint8Array, limits: ImportLimits): ReadMesh {
  const maxTriangles = limits.triangles;
  const header = readHeader(bytes);
  const reader =
    header.format === 'ascii'
      ? textReader(bytes, header.body)
      : binaryReader(bytes, header.body, header.format === 'binary_little_endian');
  const vertex = header.elements.find((e) => e.name === 'vertex');
  const axes = vertex ? ['x', 'y', 'z'].map((a) => vertex.props.findIndex((p) => p.name === a && !p.count)) : [];
  if (!vertex || axes.some((i) => i < 0)) throw new Error('no vertices in the PLY file');
  const face = header.elements.find((e) => e.name === 'face');
  const corners = face ? cornersOf(face) : -1;
  // a file too short for its counts is only walked, to tell how many rows it holds
  const fits = countsFit(header, bytes.length);
  if (fits && vertex.count > maxVertices(limits)) throw new Error(tooManyVertices(vertex.count, limits));
  const positions = fits ? new Float32Array(vertex.count * 3) : null;
  const indices: number[] = [];
  let faces = 0;
  // counted on past the cap, so the refusal names the file's own count; kept only up to it
  let triangles = 0;
  header.elements.forEach((e, k) => {
    // rows without properties take no bytes: there is nothing to read
    if (e.props.length === 0) return;
    /** The element ends after `r` rows, short of its count. */
    function missing(r: number, start: number): never {
      // a row that fits the element before instead tells that one's true count
      // (only a text's rows have a shape of their own: binary values read as any element's)
      const before = header.elements[k - 1];
      if (r === 0 && before && header.format === 'ascii') {
        reader.reset(start);
        const more = runOf(reader, before);
        if (more > 0) throw new Error(countMismatch(before.name, before.count, before.count + more));
      }
      throw new Error(vertexMismatch(bytes, header) ?? countMismatch(e.name, e.count, r));
    }
    if (!positions && header.format !== 'ascii' && e.props.every((p) => !p.count)) {
      // nothing is kept of a file too short for its counts: binary rows of one size are counted, not read
      const size = e.props.reduce((n, p) => n + SIZE[p.type], 0);
      const start = reader.mark();
      const held = Math.min(e.count, Math.floor((bytes.length - start) / size));
      reader.reset(start + held * size);
      if (held < e.count) missing(held, reader.mark());
      return;
    }
    for (let r = 0; r < e.count; r++) {
      const start = reader.mark();
      const row = reader.row(e);
      if (!row) missing(r, start);
      if (e === vertex) {
        if (positions) axes.forEach((i, a) => (positions[r * 3 + a] = row[i][0]));
      } else if (e === face && corners >= 0) {
        faces++;
        const list = row[corners];
        for (const v of list)
          if (!(v >= 0 && v < vertex.count)) throw new Error(vertexMismatch(bytes, header) ?? noSuchVertex(faces, v));
        triangles += Math.max(0, list.length - 2);
        if (triangles <= maxTriangles)
          for (let c = 1; c + 1 < list.length; c++) indices.push(list[0], list[c], list[c + 1]);
      }
    }
  });
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  // a file too short for its counts has failed on a missing row above; this keeps that true
  if (!positions) throw new Error(CUT_SHORT);
  const last = header.elements[header.elements.length - 1];
  if (!reader.done()) {
    const wrong = vertexMismatch(bytes, header);
    if (wrong) throw new Error(wrong);
    const more = runOf(reader, last);
    if (more > 0 && reader.done()) throw new Error(countMismatch(last.name, last.count, last.count + more));
  }
  return { positions, indices: Uint32Array.from(indices) };
}
