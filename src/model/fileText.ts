// A file's text as JSON, its faults told in the user's words at their place in the file. Kept apart from
// the part file's reading so that the page's file reader can parse a large file off the page's thread.
import { bytePlaceOf, jsonFaultAt, outOfRangeNumberEnd, placeOf } from '../lib/jsonSyntax';

/**
 * A file's text as JSON. What the parser says is put in the user's words: a text that stops early is cut
 * short, one that does not even start like a document is no Korvel file, anything else is damaged at a
 * line and column of the file.
 */
export function parseFileText(text: string): unknown {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch (e) {
    throw new Error(jsonFault(text), { cause: e });
  }
  // a number past the largest double (1e400) parses as Infinity: refused where it stands, in the words of the
  // core's reader, which says the same of the same file
  if (nonFinitePath(root) !== null) {
    const end = outOfRangeNumberEnd(text);
    if (end === null) throw new Error('number out of range');
    const { line, column } = bytePlaceOf(text, end);
    throw new Error(`number out of range at line ${line} column ${column}`);
  }
  return root;
}

/**
 * The first value of a record tree that is a number but not a finite one, as a path ("features[1].distance");
 * null when all are finite. The path is made only for the value found, so a large tree is walked quickly.
 */
export function nonFinitePath(value: unknown): string | null {
  const at = nonFiniteSuffix(value);
  if (at === null) return null;
  return at === '' ? 'the value' : at.replace(/^\./, '');
}

function nonFiniteSuffix(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? null : '';
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const p = nonFiniteSuffix(value[i]);
      if (p !== null) return `[${i}]${p}`;
    }
  } else if (typeof value === 'object' && value !== null && !ArrayBuffer.isView(value)) {
    // a typed array is written as Base64 text, never as numbers
    for (const [k, v] of Object.entries(value)) {
      const p = nonFiniteSuffix(v);
      if (p !== null) return `.${k}${p}`;
    }
  }
  return null;
}

/**
 * What is wrong with a file's text that does not parse, at its place in the file: the grammar finds the
 * place, as each engine's parser words its complaint differently and some name no place at all.
 */
function jsonFault(text: string): string {
  const first = text.trimStart()[0];
  if (first === undefined) return 'the file is empty';
  if (first !== '{' && first !== '[') return 'not a Korvel file';
  const at = jsonFaultAt(text);
  if (at === null) return 'the file is damaged';
  // the text ends where more of it was due: the rest of the file is missing
  if (at >= text.trimEnd().length) return 'the file is cut short';
  const { line, column } = placeOf(text, at);
  return `the file is damaged at line ${line} column ${column}`;
}

/**
 * The answer of the core's `load_text` as it arrives, undecoded (the file's text as a JSON string in UTF-8),
 * parsed as the file's JSON; throws the file's fault as `parseFileText` does.
 */
export function parseTextAnswer(bytes: ArrayBuffer): unknown {
  const text: unknown = JSON.parse(new TextDecoder().decode(bytes));
  if (typeof text !== 'string') throw new Error('the file reader got no text from the core');
  return parseFileText(text);
}
