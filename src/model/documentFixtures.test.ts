import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { FIXTURE_DIR, PART_FILE_READERS, frontendFixtures } from './documentFixtures';
import { PENDING_KEY, readPartFile, type OpenedPart } from './partFile';
import { FEATURE_TYPES, type DrawingSheet } from './types';
import type { MeshEntryLike } from '../mesh/codec';

// `npm run fixtures` rewrites the committed files from the model instead of comparing them
const WRITE = process.env.KORVEL_WRITE_FIXTURES === '1';
const dir = join(fileURLToPath(new URL('../..', import.meta.url)), FIXTURE_DIR);
const fixtures = frontendFixtures();

const part = (name: string): OpenedPart => {
  const r = readPartFile(fixtures[name], undefined, PART_FILE_READERS);
  if (r.kind !== 'part') throw new Error('not a part');
  return r;
};

describe('front-end document fixtures', () => {
  if (WRITE) {
    mkdirSync(dir, { recursive: true });
    for (const [name, text] of Object.entries(fixtures)) writeFileSync(join(dir, name), text);
  }

  it.each(Object.keys(fixtures))('%s is what the model writes today, byte for byte', (name) => {
    const file = join(dir, name);
    expect(existsSync(file), `${file} is missing: run npm run fixtures`).toBe(true);
    expect(readFileSync(file, 'utf8')).toBe(fixtures[name]);
  });

  it('writes a new part as the file format fixes it', () => {
    expect(fixtures['new-part.json']).toBe(
      '{"format":"korvel","version":1,"name":"Part1","units":"mm","material":"Steel S235","features":[],"appearances":{},' +
        '"sheet":{"thickness":2,"bendRadius":2,"kFactor":0.44},"drawings":[],"meshes":[]}',
    );
  });

  it('holds every feature kind in the kind order, and reads back into the same document', () => {
    const opened = part('every-kind.json');
    expect(opened.doc.features.slice(0, 40).map((f) => f.type)).toEqual([...FEATURE_TYPES]);
    expect(JSON.parse(fixtures['every-kind.json']).features.map((f: { type: string }) => f.type)).not.toContain(
      undefined,
    );
    expect(opened.doc).toMatchObject({ units: 'in', material: 'Aluminium 6061', hiddenBodies: [2] });
    expect((opened.shares.drawings as DrawingSheet[])[0].views.map((v) => v.kind)).toEqual(['base', 'section']);
  });

  it('keeps the waiting flange out of the features that the core reads, in the part file and in the kernel document', () => {
    const file = JSON.parse(fixtures['every-kind.json']);
    const kernel = JSON.parse(fixtures['every-kind.kernel.json']);
    expect(file.features.some((f: { id: string }) => f.id === 'f39')).toBe(false);
    expect(file[PENDING_KEY]).toHaveLength(1);
    expect(kernel.features.some((f: { id: string }) => f.id === 'f39')).toBe(false);
    expect(part('every-kind.json').doc.features.at(-1)).toMatchObject({ id: 'f39', edge: null });
  });

  it('sends the core the mesh that Mesh to Solid names, as plain numbers, and only the model links of a sketch', () => {
    const kernel = JSON.parse(fixtures['every-kind.kernel.json']);
    expect(kernel.meshes).toEqual([
      { id: 'm1', positions: [0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10], indices: [0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2] },
    ]);
    expect(kernel.features[0].sketch).toEqual({
      entities: [{ srcM: { el: 'edge', body: 0, p: [20, 0, 0], d: [1, 0, 0], at: 'mid' } }],
    });
  });

  it('sends the draft of every new command, leaving out the flanges that still wait for their edge or rails', () => {
    const ids = JSON.parse(fixtures['default-drafts.kernel.json']).features.map((f: { id: string }) => f.id);
    expect(ids).toHaveLength(1 + 2 * 33);
    expect(ids).toContain('in-thread');
    expect(ids).not.toContain('mm-smFlange');
    expect(ids).not.toContain('in-smLoft');
  });

  it('writes a scan part whose mesh reads back with its colours', () => {
    const [m] = part('scan-part.korvel').shares.meshes as MeshEntryLike[];
    expect(m.name).toBe('scan.stl');
    expect(Array.from(m.mesh.indices)).toEqual([0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2]);
    expect(m.mesh.colors?.length).toBe(12);
  });

  it('saves an older file with the defaults filled in and its appearances untouched', () => {
    const saved = JSON.parse(fixtures['older-release-saved.json']);
    const old = JSON.parse(fixtures['older-release.json']);
    expect(saved).toEqual({
      ...old,
      units: 'mm',
      material: 'Steel S235',
      sheet: { thickness: 2, bendRadius: 2, kFactor: 0.44 },
      drawings: [],
      meshes: [],
    });
    expect(Object.keys(saved)).toEqual([
      'format',
      'version',
      'name',
      'units',
      'material',
      'features',
      'appearances',
      'sheet',
      'drawings',
      'meshes',
    ]);
  });

  it("moves an older file's appearances onto body keys after a rebuild, dropping an index entry whose body key is taken", () => {
    expect(JSON.parse(fixtures['older-release.json']).appearances).toEqual({ '0': 'aluminium', f1: 'red' });
    expect(JSON.parse(fixtures['older-release-rebuilt.json']).appearances).toEqual({ f1: 'red' });
  });
});
