// OBJ files into one mesh: every vertex ("v") and every face ("f", fanned into triangles) of all its
// objects and groups; texture coordinates, normals, lines and materials are not read.
import {
  CUT_SHORT,
  maxVertices,
  noSuchVertex,
  tooManyTriangles,
  tooManyVertices,
  type ImportLimits,
  type ReadMesh,
} from './limits';

/** The lines of the text, a line ending in a backslash joined with the next. */
function logicalLines(text: string): string[] {
  return text.replace(/\\\r?\n/g, ' ').split(/\r?\n/);
}

/** The first word of a line ("" for a blank one). */
const keyword = (line: string): string => /^\s*(\S*)/.exec(line)![1];

/** Whether a character is white space as `\s` takes it, so words are counted as `split` cuts them. */
function isBlank(c: number): boolean {
  return (
    c === 0x20 ||
    (c >= 0x09 && c <= 0x0d) ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** The words of a line, counted without taking it apart (one line may hold a whole file). */
function wordCount(line: string): number {
  let n = 0;
  let inWord = false;
  for (let i = 0; i < line.length; i++) {
    const blank = isBlank(line.charCodeAt(i));
    if (!blank && !inWord) n++;
    inWord = !blank;
  }
  return n;
}

/**
 * An OBJ's vertices and triangles. A face names its corners by vertex number, from 1, or counted back from
 * the last vertex read before it with a negative number; a number naming no vertex (0 included) fails with
 * the face's number and the vertex number as written. A file whose last vertex or face ends early is cut short.
 * The vertices and triangles are counted first, so a file past the limits is refused before anything is
 * made for them, and the arrays are made once at their size.
 */
export function readObj(bytes: Uint8Array, limits: ImportLimits): ReadMesh {
  const lines = logicalLines(new TextDecoder().decode(bytes));
  let last = lines.length - 1;
  while (last >= 0 && !lines[last].trim()) last--;
  let vertexCount = 0;
  let triangles = 0;
  for (let i = 0; i <= last; i++) {
    const kind = keyword(lines[i]);
    if (kind !== 'v' && kind !== 'f') continue;
    const words = wordCount(lines[i]);
    if (words < 4 && i === last) throw new Error(CUT_SHORT);
    if (kind === 'v') vertexCount++;
    else if (words >= 4) triangles += words - 3;
  }
  if (triangles > limits.triangles) throw new Error(tooManyTriangles(triangles, limits.triangles));
  if (vertexCount > maxVertices(limits)) throw new Error(tooManyVertices(vertexCount, limits));

  const positions = new Float32Array(vertexCount * 3);
  const indices = new Uint32Array(triangles * 3);
  // corners naming vertices not read yet, checked once the vertex count is known
  const ahead: { face: number; written: string; at: number }[] = [];
  let vertices = 0;
  let faces = 0;
  let at = 0;
  for (let i = 0; i <= last; i++) {
    const kind = keyword(lines[i]);
    if (kind !== 'v' && kind !== 'f') continue;
    const words = lines[i].trim().split(/\s+/);
    if (kind === 'v') {
      // a missing coordinate is not a number, which the mesh's check refuses
      for (let k = 1; k <= 3; k++) positions[vertices * 3 + k - 1] = k < words.length ? Number(words[k]) : NaN;
      vertices++;
      continue;
    }
    if (words.length < 4) continue;
    faces++;
    const corners = words.slice(1).map((word) => {
      const written = word.split('/')[0];
      const n = /^[+-]?\d+$/.test(written) ? Number(written) : NaN;
      // counted back from the vertices read so far
      const index = n < 0 ? vertices + n : n - 1;
      if (!(n !== 0 && index >= 0)) throw new Error(noSuchVertex(faces, written));
      if (index >= vertices) ahead.push({ face: faces, written, at: index });
      return index;
    });
    for (let c = 1; c + 1 < corners.length; c++) {
      indices[at++] = corners[0];
      indices[at++] = corners[c];
      indices[at++] = corners[c + 1];
    }
  }
  const missing = ahead.find((c) => c.at >= vertices);
  if (missing) throw new Error(noSuchVertex(missing.face, missing.written));
  return { positions, indices };
}
