// The core's reader faults in a kernel document, told at the feature of the part they lie in rather than at a
// line and column of the document the page built. The reader puts a fault inside a feature's parameters just
// after the feature's closing brace, and a fault of a value it reads itself (the id) just after the value.
import { describe, expect, it } from 'vitest';
import { kernelDocument, type KernelDocument } from './doc';
import { placeDocumentError } from './documentErrors';
import { extrude, sketchFeature } from '../model/store/storeFixture';
import type { Feature } from '../model/types';

const part = (bad: Record<string, unknown>, name = 'Extrusion1'): KernelDocument =>
  kernelDocument([sketchFeature('s1'), { ...extrude('e1', 's1'), name, ...bad } as Feature, extrude('e2', 's1')]);

/** The reader's text for a fault at a byte column of the document's one line. */
const at = (message: string, column: number) => `document error: ${message} at line 1 column ${column}`;
/** The byte column just after a feature's closing brace. */
const afterFeature = (doc: KernelDocument, i: number) =>
  new TextEncoder().encode(doc.text.slice(0, doc.features[i].to)).length;

describe('a fault in a feature of the kernel document', () => {
  it.each<[string, Record<string, unknown>, string, string]>([
    [
      'a number written as a text',
      { distance: 'ten' },
      'invalid type: string "ten", expected f64',
      'document error: invalid type: string "ten", expected f64 in Extrusion1 at `distance`',
    ],
    [
      'a text with a quote in it',
      { distance: 'te"n' },
      'invalid type: string "te\\"n", expected f64',
      'document error: invalid type: string "te\\"n", expected f64 in Extrusion1 at `distance`',
    ],
    [
      'a list that is too short, deep in a record',
      { axis: { origin: [0, 0], dir: [0, 0, 1] } },
      'invalid length 2, expected an array of 3 numbers',
      'document error: invalid length 2, expected an array of 3 numbers in Extrusion1 at `axis.origin`',
    ],
    [
      'a negative integer where an index belongs',
      { regions: [0, -1] },
      'invalid value: integer `-1`, expected u32',
      'document error: invalid value: integer `-1`, expected u32 in Extrusion1 at `regions[1]`',
    ],
    [
      'a fraction where a true/false belongs',
      { through: 2.5 },
      'invalid type: floating point `2.5`, expected a boolean',
      'document error: invalid type: floating point `2.5`, expected a boolean in Extrusion1 at `through`',
    ],
    [
      'a missing key, which the reader names itself',
      { distance: undefined },
      'missing field `distance`',
      'document error: missing field `distance` in Extrusion1',
    ],
    [
      'a value that two keys hold, so no key is named',
      { distance: null, distance2: null },
      'invalid type: null, expected f64',
      'document error: invalid type: null, expected f64 in Extrusion1',
    ],
  ])('%s', (_what, bad, message, told) => {
    const doc = part(bad);
    expect(placeDocumentError(at(message, afterFeature(doc, 1)), doc)).toBe(told);
  });

  it('counts the columns in bytes, as the reader does, past names outside ASCII', () => {
    const doc = part({ distance: 'ten' }, 'Bohrung Ø12 – links');
    const told = placeDocumentError(at('invalid type: string "ten", expected f64', afterFeature(doc, 1)), doc);
    expect(told).toBe('document error: invalid type: string "ten", expected f64 in Bohrung Ø12 – links at `distance`');
  });

  it('places a fault of a value the reader reads itself, inside the feature', () => {
    const doc = part({ id: 5 });
    const column = new TextEncoder().encode(doc.text.slice(0, doc.text.indexOf('"id":5') + 6)).length;
    expect(placeDocumentError(at('invalid type: integer `5`, expected a string', column), doc)).toBe(
      'document error: invalid type: integer `5`, expected a string in Extrusion1 at `id`',
    );
  });

  it.each([
    ['a text without a place', 'document error: recursion limit exceeded'],
    ['a place outside the features', at('invalid type: null, expected f32', 3)],
    ['another command error', 'the geometry kernel stopped while rebuilding; nothing was changed'],
  ])('gives back %s as it came', (_what, text) => {
    expect(placeDocumentError(text, part({}))).toBe(text);
  });
});

describe('the kernel document', () => {
  it('is the whole record written at once, each feature at its place', () => {
    const features = [sketchFeature('s1'), { ...extrude('e1', 's1'), name: 'Ø' } as Feature];
    const doc = kernelDocument(features);
    expect(doc.text).toBe(JSON.stringify({ features: doc.features.map((f) => f.feature), meshes: [] }));
    for (const sent of doc.features) expect(JSON.parse(doc.text.slice(sent.from, sent.to))).toEqual(sent.feature);
  });
});
