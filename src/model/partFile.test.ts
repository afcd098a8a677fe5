import { describe, expect, it } from 'vitest';
import { serializeMeshes } from '../mesh/codec';
import { errorLine } from '../lib/errors';
import { couldNotOpenText, nonFinitePath, partFileText, PENDING_KEY, readPartFile, type OpenedPart } from './partFile';
import { DEFAULT_SHEET, type DocumentData, type DrawingSheet, type Feature } from './types';
import { readDrawingKeys } from '../drawing/fileKeys';
import { readMeshKeys } from '../mesh/fileKeys';

// the environments that keep keys in a part file, as the program registers them
const READERS = [readMeshKeys, readDrawingKeys];
const readPart = (text: string, path?: string) => readPartFile(text, path, READERS);

const NEW_PART =
  '{"format":"korvel","version":1,"name":"Part1","units":"mm","material":"Steel S235","features":[],"appearances":{},' +
  '"sheet":{"thickness":2,"bendRadius":2,"kFactor":0.44},"drawings":[],"meshes":[]}';

const newDoc = (): DocumentData => ({
  format: 'korvel',
  version: 1,
  name: 'Part1',
  units: 'mm',
  material: 'Steel S235',
  features: [],
  appearances: {},
  sheet: { ...DEFAULT_SHEET },
});

const extrude = (id: string, distance = 10): Feature => ({
  id,
  name: 'Extrusion1',
  type: 'extrude',
  sketch: 's1',
  regions: [0],
  distance,
  distance2: 0,
  direction: 'one',
  through: false,
  reverse: false,
  operation: 'new',
});
const flange = (id: string, edge: boolean): Feature => ({
  id,
  name: 'Flange1',
  type: 'smFlange',
  edge: edge ? { body: 0, p: [1, 2, 3] } : null,
  angle: 90,
  length: 10,
});
const sheet: DrawingSheet = {
  id: 'd1',
  name: 'Sheet 1',
  paper: 'A3',
  landscape: true,
  views: [],
  dims: [],
  notes: [],
  projection: 'third',
  title: { title: 'T', drawnBy: '', material: '', partNo: '', scale: '1:1', date: '', company: '' },
};

const part = (text: string, path?: string): OpenedPart => {
  const r = readPart(text, path);
  if (r.kind !== 'part') throw new Error('not a part');
  return r;
};

describe('writing a part file', () => {
  it('writes a new document byte for byte', () => {
    expect(partFileText(newDoc(), { drawings: [], meshes: [] })).toBe(NEW_PART);
  });

  it('writes hidden bodies and motion only when set, drawings and meshes always, in file order', () => {
    const data: DocumentData = {
      ...newDoc(),
      hiddenBodies: [2],
      motion: { sketch: 's1', links: [{ body: 0, ref: 'e1', kind: 'line' }] },
    };
    const keys = Object.keys(JSON.parse(partFileText(data, { drawings: [sheet], meshes: [] })));
    expect(keys).toEqual([
      'format',
      'version',
      'name',
      'units',
      'material',
      'features',
      'appearances',
      'hiddenBodies',
      'sheet',
      'motion',
      'drawings',
      'meshes',
    ]);
    const plain = Object.keys(
      JSON.parse(partFileText({ ...newDoc(), hiddenBodies: [] }, { drawings: [], meshes: [] })),
    );
    expect(plain).not.toContain('hiddenBodies');
    expect(plain).not.toContain('motion');
  });

  it.each([
    ['a distance', { features: [extrude('f1'), extrude('f2', NaN)] }, 'features[1].distance'],
    ['a sheet thickness', { sheet: { ...DEFAULT_SHEET, thickness: Infinity } }, 'sheet.thickness'],
    ['a drawing note', {}, 'drawings[0].notes[0].size'],
  ] as const)('refuses to save %s that is not a finite number, instead of writing null', (_, patch, where) => {
    const drawings = where.startsWith('drawings')
      ? [{ ...sheet, notes: [{ id: 'n', x: 0, y: 0, text: 'x', size: -Infinity }] }]
      : [];
    expect(() => partFileText({ ...newDoc(), ...patch } as DocumentData, { drawings: drawings, meshes: [] })).toThrow(
      `${where} is not a finite number`,
    );
  });

  it('finds no fault in finite records', () => {
    expect(nonFinitePath({ a: [1, { b: -0 }], c: 'NaN', d: null })).toBeNull();
  });

  it('keeps a flange that waits for its edge out of the feature list the core reads, and puts it back on opening', () => {
    const features = [extrude('f1'), flange('f2', false), flange('f3', true), flange('f4', false)];
    const text = partFileText({ ...newDoc(), features }, { drawings: [], meshes: [] });
    const file = JSON.parse(text);
    expect(file.features.map((f: Feature) => f.id)).toEqual(['f1', 'f3']);
    expect(file[PENDING_KEY].map((p: { at: number }) => p.at)).toEqual([1, 3]);
    expect(part(text).doc.features).toEqual(features);
  });
});

describe('opening a part file', () => {
  it('reads back what was written, drawings and meshes included', () => {
    const mesh = {
      id: 'm1',
      name: 'scan',
      visible: true,
      mesh: { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) },
    };
    const data: DocumentData = {
      ...newDoc(),
      name: 'Bracket',
      units: 'in',
      material: 'Brass',
      features: [extrude('f1')],
      appearances: { f1: 'chrome', '1': 'red' },
      hiddenBodies: [1],
      sheet: { thickness: 1.5, bendRadius: 1, kFactor: 0.4 },
    };
    const opened = part(partFileText(data, { drawings: [sheet], meshes: serializeMeshes([mesh]) }));
    expect(opened.doc).toEqual(data);
    expect(opened.shares.drawings).toEqual([sheet]);
    expect(opened.shares.projection).toBe('third');
    expect(opened.shares.meshes).toEqual([mesh]);
  });

  describe('the names stored beside the picks', () => {
    const fillet = (name?: string): Feature => ({
      id: 'fi',
      name: 'Fillet1',
      type: 'fillet',
      edges: [{ body: 0, p: [0, 0, 10], d: [1, 0, 0], ...(name ? { name } : {}) }],
      radius: 2,
    });
    const hole = (positionNames?: string[]): Feature => ({
      ...({
        id: 'ho',
        name: 'Hole1',
        type: 'hole',
        body: 0,
        positions: [
          [5, 5, 10],
          [9, 5, 10],
        ],
      } as unknown as Feature),
      ...(positionNames ? { positionNames } : {}),
    });
    // a file as a release before the names wrote it, byte for byte
    const before =
      '{"format":"korvel","version":1,"name":"Plate","units":"mm","material":"Steel S235",' +
      '"features":[{"id":"fi","name":"Fillet1","type":"fillet","edges":[{"body":0,"p":[0,0,10],"d":[1,0,0]}],"radius":2},' +
      '{"id":"ho","name":"Hole1","type":"hole","body":0,"positions":[[5,5,10],[9,5,10]]}],' +
      '"appearances":{},"sheet":{"thickness":2,"bendRadius":2,"kFactor":0.44},"drawings":[],"meshes":[]}';

    it('reads a file without names as before and writes it back unchanged', () => {
      const opened = part(before);
      expect(opened.doc.features).toEqual([fillet(), hole()]);
      expect(partFileText(opened.doc, { drawings: [], meshes: [] })).toBe(before);
    });

    it('writes the names where they are stored and reads them back', () => {
      const features = [fillet('e1:side:c2'), hole(['', 'e1:end'])];
      const text = partFileText({ ...newDoc(), features }, { drawings: [], meshes: [] });
      expect(text).toContain('"edges":[{"body":0,"p":[0,0,10],"d":[1,0,0],"name":"e1:side:c2"}]');
      expect(text).toContain('"positionNames":["","e1:end"]');
      expect(part(text).doc.features).toEqual(features);
    });

    // Every field a pick's name is kept in, refused at Open with the one text: before, a work plane's, a work
    // axis's or a projection's damaged name opened, and then the whole part failed in the kernel's reader.
    const picked = 'a picked element whose name is not a text';
    const edge = (name: string) => `{"el":"edge","body":0,"p":[0,0,1],"name":${name}}`;
    it.each([
      ['a dress-up pick', 'fillet', `"edges":[{"body":0,"p":[0,0,1],"name":3}]`, picked],
      ['a flange edge', 'smFlange', `"edge":{"body":0,"p":[0,0,1],"name":[]}`, picked],
      ['a work plane base', 'workPlane', `"baseSrc":${edge('5')}`, picked],
      ['a work plane hinge', 'workPlane', `"baseSrc":${edge('"e1:top"')},"axisSrc":${edge('{}')}`, picked],
      [
        'a work axis reference',
        'workAxis',
        `"refs":[{"kind":"point","p":[0,0,0]},{"kind":"line","src":${edge('5')}}]`,
        picked,
      ],
      ['a projection', 'sketch', `"sketch":{"entities":[{"id":"l","kind":"line","srcM":${edge('false')}}]}`, picked],
      ['a hole centre name', 'hole', '"positions":[[0,0,0]],"positionNames":[5]', 'hole centre names'],
      ['centre names of another count', 'hole', '"positions":[[0,0,0]],"positionNames":["a","b"]', 'hole centre names'],
    ])('refuses %s whose name no rebuild could read', (_n, type, keys, message) => {
      const text = `{"format":"korvel","features":[{"id":"a","type":"${type}",${keys}}]}`;
      expect(() => readPart(text)).toThrow(`damaged part file: feature 0 has ${message}`);
    });
  });

  // older releases, and files whose keys take their defaults
  it.each<[string, Record<string, unknown>, Partial<DocumentData>]>([
    [
      'without units, material, sheet or the lists',
      {},
      { units: 'mm', material: 'Steel S235', sheet: DEFAULT_SHEET, appearances: {} },
    ],
    ['with units in', { units: 'in' }, { units: 'in' }],
    ['with units in capitals', { units: 'IN' }, { units: 'mm' }],
    ['with units in centimetres', { units: 'cm' }, { units: 'mm' }],
    ['of version 2', { version: 2 }, { version: 1 }],
    ['with a material the list does not know', { material: 'Titanium' }, { material: 'Titanium' }],
    [
      'whose optional keys are null',
      {
        name: null,
        material: null,
        appearances: null,
        hiddenBodies: null,
        sheet: null,
        motion: null,
        drawings: null,
        meshes: null,
      },
      { name: 'Part1', material: 'Steel S235', appearances: {}, sheet: DEFAULT_SHEET },
    ],
    [
      'with appearances keyed by body index and by body key',
      { appearances: { '0': 'a', f1: 'b' } },
      { appearances: { '0': 'a', f1: 'b' } },
    ],
  ])('opens a file %s', (_, keys, expected) => {
    const opened = part(JSON.stringify({ format: 'korvel', name: 'Old', features: [extrude('f1')], ...keys }));
    expect(opened.doc).toMatchObject({ name: 'Old', features: [extrude('f1')], ...expected });
    expect(opened.doc).not.toHaveProperty('hiddenBodies');
    expect(opened.doc).not.toHaveProperty('motion');
    expect(opened.shares.drawings).toEqual([]);
    expect(opened.shares.projection).toBe('first');
    expect(opened.shares.meshes).toEqual([]);
  });

  it('takes the name stored in the file, or the file name when there is none', () => {
    expect(part(NEW_PART, 'C:\\parts\\Other.korvel').doc.name).toBe('Part1');
    const nameless = JSON.stringify({ format: 'korvel', features: [] });
    expect(part(nameless, 'C:\\parts\\Bracket.KORVEL').doc.name).toBe('Bracket');
    expect(part(nameless, '/home/u/plate.korvel').doc.name).toBe('plate');
  });

  it('hands the file of a registered document format (an assembly) on untouched, and refuses one of none', () => {
    const asm = { format: 'korvel-assembly', version: 1, components: [] };
    expect(readPartFile(JSON.stringify(asm), undefined, READERS, ['korvel-assembly'])).toEqual({
      kind: 'document',
      data: asm,
    });
    expect(() => readPartFile(JSON.stringify(asm), undefined, READERS, [])).toThrow('not a Korvel file');
  });

  // every fault is found before anything is loaded
  it.each<[string, string, string | RegExp]>([
    ['a wrong format', '{"format":"step","features":[]}', 'Could not open x.korvel: not a Korvel file'],
    ['no format', '{"features":[]}', 'Could not open x.korvel: not a Korvel file'],
    ['a list at the top', '[{"format":"korvel"}]', 'Could not open x.korvel: not a Korvel file'],
    ['a number at the top', '42', 'Could not open x.korvel: not a Korvel file'],
    ['a file cut short', '{"format":"korvel",', 'Could not open x.korvel: the file is cut short'],
    ['a file cut inside a text', '{"format":"korvel","name":"Brack', 'Could not open x.korvel: the file is cut short'],
    ['an empty file', '  \n', 'Could not open x.korvel: the file is empty'],
    ['binary bytes', '\u0000\u0001 not a part', 'Could not open x.korvel: not a Korvel file'],
    ['a garbled file', '{"format":"korvel",,}', 'Could not open x.korvel: the file is damaged at line 1 column 20'],
    [
      'a misspelt word in a file laid out by hand',
      '{\n  "format": "korvel",\n  "features": [tru]\n}',
      'Could not open x.korvel: the file is damaged at line 3 column 19',
    ],
    // Mended fault: a number past the largest double was read as Infinity and sent on; it is refused in the
    // words of the core's reader, at the same line and column (bytes, after the number's last one)
    [
      'a distance that overflows',
      '{"format":"korvel","features":[{"id":"e","type":"extrude","sketch":"s","distance":1e400}]}',
      'Could not open x.korvel: number out of range at line 1 column 87',
    ],
    [
      'a negative overflow after a name of non-ASCII letters, on its own line',
      '{"format":"korvel",\n"name":"Träger \u2014 \\"1e999\\" ✓","features":[{"id":"e","type":"ucs","x":0,"y":-1e400}]}',
      'Could not open x.korvel: number out of range at line 2 column 86',
    ],
    [
      'no feature list',
      '{"format":"korvel","name":"x"}',
      'Could not open x.korvel: damaged part file: features is missing or not a list',
    ],
    [
      'a feature without a known type',
      '{"format":"korvel","features":[{"id":"a","type":"blob"}]}',
      'Could not open x.korvel: damaged part file: feature 0 has no known type',
    ],
    [
      'a named feature without a known type',
      '{"format":"korvel","features":[{"id":"a","type":"workPoint"},{"id":"b","name":"Blob1","type":"blob"}]}',
      'Could not open x.korvel: damaged part file: feature 1 (Blob1) has no known type',
    ],
    [
      'a feature without an id',
      '{"format":"korvel","features":[{"type":"extrude"}]}',
      'Could not open x.korvel: damaged part file: feature 0 has no id',
    ],
    [
      'a name that is a number',
      '{"format":"korvel","name":7,"features":[]}',
      'Could not open x.korvel: damaged part file: name is not a text',
    ],
    [
      'hidden bodies that are not indices',
      '{"format":"korvel","features":[],"hiddenBodies":[-1]}',
      /hiddenBodies is not a list of body indices/,
    ],
    [
      'appearances that are not texts',
      '{"format":"korvel","features":[],"appearances":{"0":1}}',
      /appearances is not a table of texts/,
    ],
    [
      'drawings that are not a list',
      '{"format":"korvel","features":[],"drawings":{}}',
      /drawings is not a list of sheets/,
    ],
    [
      'a sheet whose k-factor is text',
      '{"format":"korvel","features":[],"sheet":{"thickness":2,"bendRadius":2,"kFactor":"x"}}',
      /damaged part file: sheet kFactor is not a number/,
    ],
    [
      'a drawing sheet whose notes are not a list',
      '{"format":"korvel","features":[],"drawings":[{"id":"d","views":[],"dims":[],"notes":3}]}',
      /damaged part file: drawing sheet 0 has notes that is not a list/,
    ],
  ])('refuses %s', (_, text, message) => {
    let opened: unknown = null;
    try {
      opened = readPart(text, 'C:\\parts\\x.korvel');
    } catch (e) {
      expect(couldNotOpenText('C:\\parts\\x.korvel', e)).toMatch(message);
    }
    expect(opened).toBeNull();
  });

  // keys the writer always fills, missing from a file, take the values a new document has
  it.each<[string, string, (p: OpenedPart) => unknown, unknown]>([
    [
      'a sheet without a k-factor',
      '{"format":"korvel","features":[],"sheet":{"thickness":1.5,"bendRadius":3}}',
      (p) => p.doc.sheet,
      { thickness: 1.5, bendRadius: 3, kFactor: 0.44 },
    ],
    ['a sheet without anything', '{"format":"korvel","features":[],"sheet":{}}', (p) => p.doc.sheet, DEFAULT_SHEET],
    [
      'a drawing sheet without dims and notes',
      '{"format":"korvel","features":[],"drawings":[{"id":"d","views":[],"projection":"third"}]}',
      (p) => [p.shares.drawings, p.shares.projection],
      [[{ id: 'd', views: [], dims: [], notes: [], projection: 'third' }], 'third'],
    ],
    [
      'a drawing sheet without views',
      '{"format":"korvel","features":[],"drawings":[{"id":"d","dims":[],"notes":null}]}',
      (p) => p.shares.drawings,
      [{ id: 'd', views: [], dims: [], notes: [] }],
    ],
  ])('opens %s with the defaults', (_, text, pick, expected) => {
    const opened = readPart(text);
    expect(opened.kind).toBe('part');
    expect(pick(opened as OpenedPart)).toEqual(expected);
  });

  it.each<[string, string, RegExp]>([
    [
      'a mesh that is not Base64',
      '{"format":"korvel","name":"P","features":[{"id":"a","type":"workPlane"}],"meshes":[{"id":"m","name":"s","visible":true,"positions":"***=","indices":""}]}',
      /^mesh "s" positions: not Base64/,
    ],
    [
      'a mesh index out of range',
      `{"format":"korvel","name":"P","features":[{"id":"a","type":"workPlane"}],"meshes":${JSON.stringify(serializeMeshes([{ id: 'm', name: 's', visible: true, mesh: { positions: new Float32Array(3), indices: new Uint32Array([0, 0, 1]) } }]))}}`,
      /index 1 is not below the vertex count 1/,
    ],
    [
      'meshes that are not a list',
      '{"format":"korvel","name":"P","features":[{"id":"a","type":"workPlane"}],"meshes":7}',
      /meshes is not a list/,
    ],
  ])('opens the rest of a part with %s, leaving the meshes out with their error', (_, text, message) => {
    const opened = readPart(text) as OpenedPart;
    expect(opened.doc.name).toBe('P');
    expect(opened.doc.features.map((f) => f.id)).toEqual(['a']);
    expect(opened.shares.meshes).toEqual([]);
    expect(opened.leftOut.map((l) => l.what)).toEqual(['its mesh bodies']);
    expect(errorLine(opened.leftOut[0].error)).toMatch(message);
  });

  it('shows a rejected read with the file name in front, once', () => {
    expect(
      couldNotOpenText('C:\\x.korvel', 'C:\\x.korvel: The system cannot find the file specified. (os error 2)'),
    ).toBe('Could not open x.korvel: The system cannot find the file specified. (os error 2)');
  });

  it('never passes control characters of a damaged text on to a toast', () => {
    expect(errorLine(new Error('bad \u0000\u0001 text'))).toBe('bad ?? text');
  });
});
