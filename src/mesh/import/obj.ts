// OBJ files into one mesh: every vertex ("v") and every face ("f", fanned into triangles) of all its
// objects and groups; texture coordinates, normals, lines and materials are not read.
import { CUT_SHORT, noSuchVertex, tooManyTriangles, type ReadMesh } from './limits';

/** The lines of the text, a line ending in a backslash joined with the next. */
function logicalLines(text: string): string[] {
  return text.replace(/\\\r?\n/g, ' ').split(/\r?\n/);
}

/**
 * An OBJ's vertices and triangles. A face names its corners by vertex number, from 1, or counted back from
 * the last vertex read before it with a negative number; a number naming no vertex (0 included) fails with
 * the face's number and the vertex number as written. A file whose last vertex or face ends early is cut short.
 */
export function readObj(bytes: Uint8Array, maxTriangles: number): ReadMesh {
  const lines = logicalLines(new TextDecoder().decode(bytes));
  let last = lines.length - 1;
  while (last >= 0 && !lines[last].trim()) last--;
  const coords: number[] = [];
  // corners naming vertices not read yet, checked once the vertex count is known
  const ahead: { face: number; written: string; at: number }[] = [];
  const indices: number[] = [];
  let faces = 0;
  // counted on past the cap, so the refusal names the file's own count; kept only up to it
  let triangles = 0;
  for (let i = 0; i <= last; i++) {
    const words = lines[i].trim().split(/\s+/);
    if (words[0] === 'v') {
      if (words.length < 4 && i === last) throw new Error(CUT_SHORT);
      // a missing coordinate is not a number, which the mesh's check refuses
      for (let k = 1; k <= 3; k++) coords.push(k < words.length ? Number(words[k]) : NaN);
    } else if (words[0] === 'f') {
      if (words.length < 4) {
        if (i === last) throw new Error(CUT_SHORT);
        continue;
      }
      faces++;
      const vertices = coords.length / 3;
      const at = words.slice(1).map((word) => {
        const written = word.split('/')[0];
        const n = /^[+-]?\d+$/.test(written) ? Number(written) : NaN;
        // counted back from the vertices read so far
        const index = n < 0 ? vertices + n : n - 1;
        if (!(n !== 0 && index >= 0)) throw new Error(noSuchVertex(faces, written));
        if (index >= vertices) ahead.push({ face: faces, written, at: index });
        return index;
      });
      triangles += at.length - 2;
      if (triangles > maxTriangles) continue;
      for (let c = 1; c + 1 < at.length; c++) indices.push(at[0], at[c], at[c + 1]);
    }
  }
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  const vertices = coords.length / 3;
  const missing = ahead.find((c) => c.at >= vertices);
  if (missing) throw new Error(noSuchVertex(missing.face, missing.written));
  return { positions: Float32Array.from(coords), indices: Uint32Array.from(indices) };
}
