// Where a text stops being JSON, found by the grammar itself: every engine's parser says it in its own words,
// and some (the desktop program's web view) name no place at all.

/** A place in a text as a person counts it: lines from 1, and characters from 1 within the line. */
export interface TextPlace {
  line: number;
  column: number;
}

/** The line and column of a character offset. */
export function placeOf(text: string, offset: number): TextPlace {
  let line = 1;
  let start = 0;
  for (let i = text.indexOf('\n'); i >= 0 && i < offset; i = text.indexOf('\n', i + 1)) {
    line++;
    start = i + 1;
  }
  return { line, column: offset - start + 1 };
}

const isSpace = (c: number) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
const isDigit = (c: number) => c >= 0x30 && c <= 0x39;
const isHex = (c: number) => isDigit(c) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);

/**
 * The offset of the first character that breaks the JSON grammar (RFC 8259), the text's length when it ends
 * before its value does; null when the text is JSON. Walked without recursion, to any depth.
 */
export function jsonFaultAt(text: string): number | null {
  const n = text.length;
  let at = 0;
  const skipSpace = () => {
    while (at < n && isSpace(text.charCodeAt(at))) at++;
  };
  /** Reads one string from its opening quote; false at the fault. */
  const string = (): boolean => {
    at++;
    while (at < n) {
      const c = text.charCodeAt(at);
      if (c === 0x22) {
        at++;
        return true;
      }
      if (c < 0x20) return false;
      if (c === 0x5c) {
        const e = text[at + 1];
        if (e === undefined) {
          at = n;
          return false;
        }
        if (e === 'u') {
          for (let k = 2; k < 6; k++) {
            if (at + k >= n) {
              at = n;
              return false;
            }
            if (!isHex(text.charCodeAt(at + k))) {
              at += k;
              return false;
            }
          }
          at += 6;
        } else if ('"\\/bfnrt'.includes(e)) at += 2;
        else {
          at++;
          return false;
        }
      } else at++;
    }
    return false;
  };
  /** Reads one number; false at the fault. */
  const number = (): boolean => {
    if (text[at] === '-') at++;
    if (text[at] === '0') at++;
    else if (isDigit(text.charCodeAt(at))) while (isDigit(text.charCodeAt(at))) at++;
    else return false;
    if (text[at] === '.') {
      at++;
      if (!isDigit(text.charCodeAt(at))) return false;
      while (isDigit(text.charCodeAt(at))) at++;
    }
    if (text[at] === 'e' || text[at] === 'E') {
      at++;
      if (text[at] === '+' || text[at] === '-') at++;
      if (!isDigit(text.charCodeAt(at))) return false;
      while (isDigit(text.charCodeAt(at))) at++;
    }
    return true;
  };
  const stack: ('[' | '{')[] = [];
  /** Reads a scalar value, or opens a list or object; false at the fault. */
  const value = (): boolean => {
    skipSpace();
    const c = text[at];
    if (c === '{' || c === '[') {
      stack.push(c);
      at++;
      return true;
    }
    if (c === '"') return string();
    if (c === '-' || isDigit(text.charCodeAt(at))) return number();
    for (const word of ['true', 'false', 'null']) {
      if (c !== word[0]) continue;
      for (let k = 0; k < word.length; k++, at++) if (text[at] !== word[k]) return false;
      return true;
    }
    return false;
  };
  /** A member's key and colon inside an object; false at the fault. */
  const key = (): boolean => {
    skipSpace();
    if (text[at] !== '"' || !string()) return false;
    skipSpace();
    if (text[at] !== ':') return false;
    at++;
    return true;
  };
  /** A member (key and value in an object, a value in a list); whether it opened a list or object, null at the fault. */
  const member = (): boolean | null => {
    const depth = stack.length;
    if (stack[depth - 1] === '{' && !key()) return null;
    return value() ? stack.length > depth : null;
  };
  const fault = () => Math.min(at, n);
  if (!value()) return fault();
  // just after an opening bracket its close may come at once; after a value, a comma or the close
  let opened = stack.length > 0;
  while (stack.length) {
    skipSpace();
    const close = stack[stack.length - 1] === '[' ? ']' : '}';
    if (text[at] === close) {
      stack.pop();
      at++;
      opened = false;
      continue;
    }
    if (!opened) {
      if (text[at] !== ',') return fault();
      at++;
    }
    const next = member();
    if (next === null) return fault();
    opened = next;
  }
  skipSpace();
  return at < n ? at : null;
}

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;

/**
 * In a text that is JSON, the offset just after the first number beyond the double range (`1e400`, which
 * parsers read as Infinity); null when there is none.
 */
export function outOfRangeNumberEnd(text: string): number | null {
  const n = text.length;
  for (let at = 0; at < n;) {
    const c = text.charCodeAt(at);
    if (c === 0x22) {
      // a string: to its closing quote, over escapes
      for (at++; at < n && text.charCodeAt(at) !== 0x22; at++) if (text.charCodeAt(at) === 0x5c) at++;
      at++;
    } else if (c === 0x2d || isDigit(c)) {
      NUMBER.lastIndex = at;
      const m = NUMBER.exec(text);
      if (!m) return null;
      at += m[0].length;
      if (!Number.isFinite(Number(m[0]))) return at;
    } else at++;
  }
  return null;
}

/** Line and column of a place as the kernel's reader counts them: the column is the count of UTF-8 bytes before it in its line. */
export function bytePlaceOf(text: string, offset: number): TextPlace {
  const start = text.lastIndexOf('\n', offset - 1) + 1;
  let line = 1;
  for (let i = text.indexOf('\n'); i >= 0 && i < start; i = text.indexOf('\n', i + 1)) line++;
  let column = 0;
  for (let i = start; i < offset; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) column += 1;
    else if (c < 0x800) column += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < offset) {
      column += 4;
      i++;
    } else column += 3;
  }
  return { line, column };
}
