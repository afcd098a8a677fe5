// Where a text stops being JSON, as the grammar finds it: the same place V8's parser names where it names
// one, and no fault exactly where the parser reads the text.
import { describe, expect, it } from 'vitest';
import { jsonFaultAt, placeOf } from './jsonSyntax';

/** Whether V8's parser reads the text, and the place of the fault where its message names one. */
function parserSays(text: string): { parsed: boolean; at: number | null } {
  try {
    JSON.parse(text);
    return { parsed: true, at: null };
  } catch (e) {
    const named = /at position (\d+)/.exec((e as Error).message);
    return { parsed: false, at: named ? Number(named[1]) : null };
  }
}

describe('the first fault of a text that is not JSON', () => {
  it.each<[string, string, number | null]>([
    ['a whole record', '{"a": [1, -2.5e+3, true, null, {"b": "\\u00e9\\n"}], "c": {}}', null],
    ['white space around the value', ' \t\r\n[] \n', null],
    ['two commas', '{"format":"korvel",,}', 19],
    ['a comma before the close', '[1, 2,]', 6],
    ['a misspelt word on its line', '{\n  "a": 1,\n  "b": tru\n}', 22],
    ['something after the value', '{"a":1} x', 8],
    ['a text that never closes', '{"a": "b', 8],
    ['a file cut after a comma', '{"format":"korvel",', 19],
    ['a raw line break in a text', '{"a": "b\nc"}', 8],
    ['a bad escape', '["\\x"]', 3],
    ['a short unicode escape', '["\\u12g4"]', 6],
    ['a leading zero', '[01]', 2],
    ['a fraction without digits', '[1.]', 3],
    ['a key without quotes', '{a: 1}', 1],
    ['a missing colon', '{"a" 1}', 5],
    ['an empty text', '', 0],
  ])('%s', (_what, text, at) => {
    expect(jsonFaultAt(text)).toBe(at);
    const said = parserSays(text);
    expect(said.parsed).toBe(at === null);
    // V8 names the place of most faults itself: the two must agree
    if (said.at !== null && at !== null) expect(said.at).toBe(Math.min(at, text.length));
  });

  it('walks a nesting deeper than any recursion would', () => {
    const deep = '['.repeat(200_000) + ']'.repeat(200_000);
    expect(jsonFaultAt(deep)).toBeNull();
    expect(jsonFaultAt(`${deep.slice(0, -1)}}`)).toBe(deep.length - 1);
  });

  it('agrees with the parser on every text cut or changed at one place', () => {
    const good = JSON.stringify({ format: 'korvel', features: [{ id: 'e1', distance: -2.5e-3, on: [true, null] }] });
    for (let i = 0; i <= good.length; i++) {
      for (const text of [
        good.slice(0, i),
        good.slice(0, i) + good.slice(i + 1),
        `${good.slice(0, i)},${good.slice(i)}`,
      ]) {
        const { parsed, at } = parserSays(text);
        if (at !== null) expect(jsonFaultAt(text), text).toBe(at);
        expect(jsonFaultAt(text) === null, text).toBe(parsed);
      }
    }
  });
});

describe('placeOf', () => {
  it.each<[string, number, [number, number]]>([
    ['abc', 0, [1, 1]],
    ['abc', 2, [1, 3]],
    ['ab\ncd', 3, [2, 1]],
    ['ab\ncd\n\nef', 8, [4, 2]],
  ])('%j at %i is line and column %j', (text, offset, [line, column]) => {
    expect(placeOf(text, offset)).toEqual({ line, column });
  });
});
