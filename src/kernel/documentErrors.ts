// A fault that the core's strict reader finds in a kernel document, told at the feature of the part it lies
// in, by the feature's name and the key whose value the reader names, in place of a line and column of the
// one-line document the page built, which the user never sees (a part file opened with a wrong value reaches
// the core this way).
import type { KernelDocument } from './doc';

/** The reader's text: its message, then the place in the document's text. */
const PLACED = /^(document error: [\s\S]*) at line (\d+) column (\d+)$/;

/** The character offset of a byte offset into a text (the reader counts columns in UTF-8 bytes). */
function charOffset(text: string, bytes: number): number {
  // the usual document is plain ASCII, where both are the same
  // eslint-disable-next-line no-control-regex
  if (/^[\x00-\x7f]*$/.test(text)) return bytes;
  const encoded = new TextEncoder().encode(text);
  return new TextDecoder().decode(encoded.subarray(0, bytes)).length;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** How the reader names a text value: in double quotes, with quotes and backslashes escaped. */
const quoted = (s: string) => `"${s.replace(/[\\"]/g, '\\$&')}"`;

/**
 * Which values fit the reader's words for the value it found ("string \"ten\"", "integer `5`", "null",
 * "sequence", …, or the length of a list); null when the message names no value.
 */
function valueTest(message: string): ((v: unknown) => boolean) | null {
  const length = /invalid length (\d+), expected /.exec(message);
  if (length) return (v) => Array.isArray(v) && v.length === Number(length[1]);
  const found = /invalid (?:type|value): ([\s\S]+?), expected /.exec(message)?.[1];
  if (found === undefined) return null;
  if (found === 'null') return (v) => v === null;
  if (found === 'sequence') return Array.isArray;
  if (found === 'map') return isRecord;
  const boolean = /^boolean `(true|false)`$/.exec(found);
  if (boolean) return (v) => v === (boolean[1] === 'true');
  const integer = /^integer `(-?\d+)`$/.exec(found);
  if (integer) return (v) => typeof v === 'number' && JSON.stringify(v) === integer[1];
  const float = /^floating point `(.+)`$/.exec(found);
  if (float) return (v) => typeof v === 'number' && /[.eE]/.test(JSON.stringify(v)) && v === Number(float[1]);
  if (found.startsWith('string "')) return (v) => typeof v === 'string' && `string ${quoted(v)}` === found;
  return null;
}

/** The paths of the values in a record that pass the test: `distance`, `plane.origin[2]`, `edges[0].p`. */
function pathsOf(value: unknown, test: (v: unknown) => boolean, path = ''): string[] {
  const found = path && test(value) ? [path] : [];
  if (Array.isArray(value)) value.forEach((v, i) => found.push(...pathsOf(v, test, `${path}[${i}]`)));
  else if (isRecord(value))
    for (const [k, v] of Object.entries(value)) found.push(...pathsOf(v, test, path ? `${path}.${k}` : k));
  return found;
}

/**
 * The core's rejection of a kernel document, placed at the feature it lies in: "… in Extrusion1 at
 * `distance`" in place of "… at line 1 column 345". The key is named only when exactly one value of the
 * feature fits what the reader found; a text of any other shape, or a place outside the features, is
 * given back as it came.
 */
export function placeDocumentError(text: string, doc: KernelDocument): string {
  const placed = PLACED.exec(text);
  if (!placed || placed[2] !== '1') return text;
  const [, message, , column] = placed;
  const at = charOffset(doc.text, Number(column));
  const sent = doc.features.find((f) => at >= f.from && at <= f.to);
  if (!sent) return text;
  const { feature } = sent;
  const name = typeof feature.name === 'string' && feature.name ? feature.name : `the feature "${feature.id}"`;
  const test = valueTest(message);
  const paths = test ? pathsOf(feature, test) : [];
  return `${message} in ${name}${paths.length === 1 ? ` at \`${paths[0]}\`` : ''}`;
}
