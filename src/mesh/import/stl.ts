// STL files into triangle soups. Binary when the size is the one its triangle count gives; text when it
// starts with "solid" (in any letter case) and reads as text; a broken file says where it broke.
import { CUT_SHORT, tooManyTriangles, type ReadMesh } from './limits';

const HEADER = 84;
const RECORD = 50;

const countOf = (bytes: Uint8Array): number =>
  new DataView(bytes.buffer, bytes.byteOffset, bytes.length).getUint32(80, true);

/** Whether the file is exactly the size of a binary STL of the triangle count its header gives. */
function sizedAsBinary(bytes: Uint8Array): boolean {
  return bytes.length >= HEADER && HEADER + RECORD * countOf(bytes) === bytes.length;
}

const isSpace = (b: number) => b === 0x20 || (b >= 0x09 && b <= 0x0d);
// between words a text file may hold any control byte: some writers pad with zeros or end with Ctrl-Z
const isGap = (b: number) => b <= 0x20;

/** Whether the first word of the file is "solid", in any letter case. */
function startsAsText(bytes: Uint8Array): boolean {
  let at = 0;
  while (at < bytes.length && isSpace(bytes[at])) at++;
  const word = String.fromCharCode(...bytes.subarray(at, at + 6)).toLowerCase();
  return word.startsWith('solid') && (word.length === 5 || isSpace(word.charCodeAt(5)));
}

/** Binary when the size fits the triangle count, or when the file does not start as a text STL does. */
function isBinaryStl(bytes: Uint8Array): boolean {
  return sizedAsBinary(bytes) || !startsAsText(bytes);
}

/** Whether the file holds the records of the triangle count its header gives (and perhaps more after them). */
function fitsAsBinary(bytes: Uint8Array): boolean {
  return bytes.length >= HEADER && countOf(bytes) > 0 && HEADER + RECORD * countOf(bytes) <= bytes.length;
}

/** The positions of a binary STL; normals and attribute words are skipped. */
function readBinary(bytes: Uint8Array, maxTriangles: number): ReadMesh {
  if (bytes.length < HEADER) throw new Error(`${CUT_SHORT}: ${bytes.length} bytes, less than an STL header`);
  const count = countOf(bytes);
  // checked before anything is allocated for it: first against what the file holds, so a header that
  // names billions of triangles in a small file is told as the broken file it is, then against the limit
  if (bytes.length < HEADER + RECORD * count) {
    throw new Error(`${CUT_SHORT}: ${count} triangles need ${HEADER + RECORD * count} bytes, it has ${bytes.length}`);
  }
  if (count > maxTriangles) throw new Error(tooManyTriangles(count, maxTriangles));
  const positions = new Float32Array(count * 9);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  for (let t = 0; t < count; t++) {
    const at = HEADER + RECORD * t + 12;
    for (let k = 0; k < 9; k++) positions[t * 9 + k] = view.getFloat32(at + 4 * k, true);
  }
  return { positions };
}

const LONGEST_WORD = 64;

/** The words of a text file one after another, with the line each is on. */
class Words {
  private at = 0;
  line = 1;
  private readonly text: string;
  constructor(bytes: Uint8Array) {
    // one byte one character: keywords and numbers are ASCII, and a name's other bytes are skipped
    this.text = new TextDecoder('latin1').decode(bytes);
  }

  /** The next word, or null at the end of the file. */
  next(): string | null {
    const t = this.text;
    let at = this.at;
    while (at < t.length && isGap(t.charCodeAt(at))) {
      if (t.charCodeAt(at) === 0x0a) this.line++;
      at++;
    }
    if (at >= t.length) {
      this.at = at;
      return null;
    }
    const from = at;
    while (at < t.length && !isGap(t.charCodeAt(at))) at++;
    this.at = at;
    // no keyword or number is longer: a longer word is only ever quoted in an error
    return t.slice(from, Math.min(at, from + LONGEST_WORD));
  }

  /** Skips the rest of the line (a solid's name). */
  skipLine(): void {
    const end = this.text.indexOf('\n', this.at);
    this.at = end < 0 ? this.text.length : end;
  }
}

/**
 * The triangles of a text STL: any number of solids, each "solid name", facets of "facet normal n n n",
 * "outer loop", three "vertex x y z", "endloop", "endfacet", and "endsolid name". Keywords are read in any
 * letter case; the normals are skipped unread. A file that ends inside a facet is cut short.
 */
function readText(bytes: Uint8Array, maxTriangles: number): ReadMesh {
  const words = new Words(bytes);
  const values: number[] = [];
  let triangles = 0;
  const want = (keyword: string) => {
    const word = words.next();
    const line = words.line;
    if (word === null) throw new Error(CUT_SHORT);
    if (word.toLowerCase() !== keyword) {
      throw new Error(`line ${line} of the STL file has "${word}" where "${keyword}" belongs`);
    }
  };
  const number = () => {
    const word = words.next();
    const line = words.line;
    if (word === null) throw new Error(CUT_SHORT);
    const v = Number(word);
    if (Number.isNaN(v)) {
      throw new Error(`line ${line} of the STL file has "${word}" where a number belongs`);
    }
    return v;
  };
  let word = words.next();
  while (word !== null) {
    if (word.toLowerCase() !== 'solid') {
      throw new Error(`line ${words.line} of the STL file has "${word}" where "solid" belongs`);
    }
    words.skipLine();
    for (;;) {
      word = words.next();
      const line = words.line;
      // a file that ends after a whole facet has lost no more than its closing line
      if (word === null) break;
      const key = word.toLowerCase();
      if (key === 'endsolid') {
        words.skipLine();
        break;
      }
      if (key !== 'facet') {
        throw new Error(`line ${line} of the STL file has "${word}" where "facet" or "endsolid" belongs`);
      }
      // counted on past the cap, so the refusal names the file's own count; kept only up to it
      const kept = ++triangles <= maxTriangles;
      want('normal');
      // the normal is not used, and writers put "nan" there for a degenerate triangle
      for (let k = 0; k < 3; k++) if (words.next() === null) throw new Error(CUT_SHORT);
      want('outer');
      want('loop');
      for (let corner = 0; corner < 3; corner++) {
        want('vertex');
        for (let k = 0; k < 3; k++) {
          const v = number();
          if (kept) values.push(v);
        }
      }
      want('endloop');
      want('endfacet');
    }
    word = words.next();
  }
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  return { positions: Float32Array.from(values) };
}

/** Whether the bytes from `at` spell "solid" in UTF-16 of the given byte order. */
function solidInUtf16(bytes: Uint8Array, at: number, little: boolean): boolean {
  return [...'solid'].every((c, i) => {
    const [lo, hi] = [bytes[at + 2 * i + (little ? 0 : 1)], bytes[at + 2 * i + (little ? 1 : 0)]];
    return hi === 0 && (lo | 0x20) === c.charCodeAt(0);
  });
}

/**
 * A text STL saved as UTF-16 (as some editors on Windows save text), as the one byte a letter it has in ASCII:
 * told by its byte-order mark or by "solid" written two bytes a letter. Null for any other file.
 */
function fromUtf16(bytes: Uint8Array): Uint8Array | null {
  let little: boolean;
  let from = 0;
  if (bytes[0] === 0xff && bytes[1] === 0xfe) [little, from] = [true, 2];
  else if (bytes[0] === 0xfe && bytes[1] === 0xff) [little, from] = [false, 2];
  else if (solidInUtf16(bytes, 0, true)) little = true;
  else if (solidInUtf16(bytes, 0, false)) little = false;
  else return null;
  const text = new TextDecoder(little ? 'utf-16le' : 'utf-16be').decode(bytes.subarray(from));
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c > 0x7f)
      throw new Error('the STL file is UTF-16 text with letters that are not ASCII - save it as ASCII text');
    out[i] = c;
  }
  return out;
}

/**
 * A binary or text STL as a soup (three vertices of its own per triangle); throws on a broken file. A file
 * that starts with "solid" but does not read as text, while it holds the binary records its header counts,
 * is binary: some writers start the free header so. A text STL saved as UTF-16 reads as the text it is.
 */
export async function readStl(bytes: Uint8Array, maxTriangles: number): Promise<ReadMesh> {
  const ascii = sizedAsBinary(bytes) ? null : fromUtf16(bytes);
  if (ascii) {
    try {
      return readText(ascii, maxTriangles);
    } catch (e) {
      if (fitsAsBinary(bytes)) return readBinary(bytes, maxTriangles);
      throw e;
    }
  }
  if (isBinaryStl(bytes)) return readBinary(bytes, maxTriangles);
  let text: ReadMesh;
  try {
    text = readText(bytes, maxTriangles);
  } catch (e) {
    if (fitsAsBinary(bytes)) return readBinary(bytes, maxTriangles);
    throw e;
  }
  return text.positions.length === 0 && fitsAsBinary(bytes) ? readBinary(bytes, maxTriangles) : text;
}
