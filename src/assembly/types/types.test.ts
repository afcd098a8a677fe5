import { describe, expect, it } from 'vitest';
import { partFileText } from '../../model/partFile';
import type { DocumentData, DrawingSheet, Feature } from '../../model/types';
import {
  assemblyFileText,
  breakLink,
  emptyAsmDoc,
  fileName,
  hashText,
  insertPart,
  outdatedComponents,
  outdatedToast,
  readAssemblyFile,
  updateFromFile,
  type AsmDoc,
} from './index';

const extrude = (id: string) => ({ id, name: id, type: 'extrude' }) as unknown as Feature;

function partText(features: Feature[], material?: string): string {
  const data: DocumentData = { format: 'korvel', version: 1, name: 'Bracket', units: 'mm', features, material };
  const text = partFileText(data, { drawings: [], meshes: [] });
  if (material) return text;
  const root = JSON.parse(text);
  delete root.material;
  return JSON.stringify(root);
}

let n = 0;
const ids = (prefix: string) => `${prefix}${++n}`;

describe('hashText', () => {
  it.each([
    ['abc', '1a47e90b:3'],
    ['', '811c9dc5:0'],
  ])('%j gives %s', (text, hash) => {
    expect(hashText(text)).toBe(hash);
  });

  it('tells apart texts that differ in one character of the same length', () => {
    expect(hashText('{"a":1}')).not.toBe(hashText('{"a":2}'));
  });

  it('counts UTF-16 code units, not bytes', () => {
    expect(hashText('é😀').split(':')[1]).toBe('3');
    expect(hashText('é')).not.toBe(hashText('e'));
  });
});

describe('the assembly file', () => {
  const doc: AsmDoc = {
    components: [{ id: 'c1', name: 'Bracket', part: { features: [] } }],
    occurrences: [{ id: 'o1', comp: 'c1', name: 'Bracket:1', T: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] }],
    joints: [],
  };

  it('writes its keys in file order without spaces and leaves out drawings without a sheet', () => {
    const text = assemblyFileText({ name: 'Rig', units: 'in', doc, drawings: [] });
    expect(Object.keys(JSON.parse(text))).toEqual([
      'format',
      'version',
      'name',
      'units',
      'components',
      'occurrences',
      'joints',
    ]);
    expect(text).not.toMatch(/\s/);
    expect(text.startsWith('{"format":"korvel-assembly","version":1,"name":"Rig","units":"in"')).toBe(true);
  });

  it('writes drawings last when there is a sheet, and reads back what it wrote', () => {
    const sheet = { id: 's1', name: 'Sheet 1', views: [], dims: [], notes: [] } as unknown as DrawingSheet;
    const text = assemblyFileText({ name: 'Rig', units: 'mm', doc, drawings: [sheet] });
    expect(Object.keys(JSON.parse(text)).at(-1)).toBe('drawings');
    const back = readAssemblyFile(JSON.parse(text), '/work/Rig.KORASM');
    expect(back).toEqual({ name: 'Rig', units: 'mm', doc, drawings: [sheet] });
  });

  it('refuses a number that is not finite', () => {
    const bad = { ...doc, occurrences: [{ ...doc.occurrences[0], T: [NaN, ...doc.occurrences[0].T.slice(1)] }] };
    expect(() => assemblyFileText({ name: 'Rig', units: 'mm', doc: bad, drawings: [] })).toThrow(/not a finite number/);
  });

  it('reads absent lists as empty and absent units as millimetres', () => {
    expect(readAssemblyFile({ format: 'korvel-assembly', extra: 1 })).toEqual({
      name: 'Assembly',
      units: 'mm',
      doc: emptyAsmDoc(),
      drawings: [],
    });
  });

  it.each([
    [{ format: 'korvel' }, 'not a Korvel assembly'],
    [{ format: 'korvel-assembly', components: {} }, 'components is not a list'],
    [{ format: 'korvel-assembly', occurrences: [{ id: 'o', comp: 'c', T: [1, 2] }] }, 'placement of 16 numbers'],
    [{ format: 'korvel-assembly', joints: [{ id: 'j' }] }, 'no two origins'],
  ])('refuses %j', (root, text) => {
    expect(() => readAssemblyFile(root)).toThrow(text);
  });

  it.each([
    ['C:\\parts\\Bracket.KORVEL', 'Bracket'],
    ['/a/b/Rig.korasm', 'Rig'],
    ['/a/b/plate.step', 'plate.step'],
    ['', 'Part'],
    ['/a/b/', 'Part'],
  ])('fileName of %j is %j', (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});

describe('linked parts', () => {
  const bracket = partText([extrude('e1')], 'Aluminium 6061');

  it('inserts one component per file and numbers its occurrences from the smallest free number', () => {
    const first = insertPart(emptyAsmDoc(), '/p/Bracket.korvel', bracket, ids);
    expect(first.toast).toBe('Inserted Bracket:1 (grounded)');
    expect(first.occurrence.grounded).toBe(true);
    expect(first.component).toMatchObject({
      name: 'Bracket',
      source: { path: '/p/Bracket.korvel', hash: hashText(bracket) },
      part: { features: [extrude('e1')], material: 'Aluminium 6061' },
    });
    const second = insertPart(first.doc, '/p/Bracket.korvel', bracket, ids, [[0, 0, 0, 40, 10, 10]]);
    expect(second.doc.components).toHaveLength(1);
    expect(second.occurrence).toMatchObject({ name: 'Bracket:2', comp: first.component.id });
    expect(second.occurrence.grounded).toBeUndefined();
    expect(second.occurrence.T[12]).toBe(70);
    expect(second.toast).toBe('Inserted Bracket:2 · drag it, or join it with a Joint (J)');
    const without1 = { ...second.doc, occurrences: second.doc.occurrences.slice(1) };
    expect(insertPart(without1, '/p/Bracket.korvel', bracket, ids).occurrence.name).toBe('Bracket:1');
  });

  it('takes the material only when the part file names one', () => {
    const plain = insertPart(emptyAsmDoc(), '/p/Plain.korvel', partText([extrude('e1')]), ids);
    expect('material' in plain.component.part).toBe(false);
  });

  it.each([
    ['an assembly', JSON.stringify({ format: 'korvel-assembly' }), 'not a Korvel part'],
    ['another JSON file', '{"features":[]}', 'not a Korvel part'],
    ['a damaged part', JSON.stringify({ format: 'korvel', features: [{ type: 'extrude' }] }), 'feature 0 has no id'],
  ])('refuses to insert %s', (_label, text, error) => {
    expect(() => insertPart(emptyAsmDoc(), '/p/x.korvel', text, ids)).toThrow(error);
  });

  function linkedDoc(): AsmDoc {
    let d = insertPart(emptyAsmDoc(), '/p/A.korvel', bracket, ids).doc;
    d = insertPart(d, '/p/B.korvel', bracket, ids).doc;
    return insertPart(d, '/p/Gone.korvel', bracket, ids).doc;
  }

  it('finds the components whose files changed, tolerating files that are gone', async () => {
    const d = linkedDoc();
    const files: Record<string, string> = { '/p/A.korvel': bracket, '/p/B.korvel': partText([extrude('e2')]) };
    const read = async (p: string) => {
      if (!(p in files)) throw new Error('no such file');
      return files[p];
    };
    const outdated = await outdatedComponents(d, read);
    expect(outdated).toEqual([d.components[1].id]);
    expect(outdatedToast(d, outdated, [])).toBe('B changed on disk · Update in the Assemble tab');
    expect(outdatedToast(d, outdated, outdated)).toBeNull();
  });

  it('updates from a part file, and leaves a component whose file is no part untouched', async () => {
    const d = linkedDoc();
    const changed = partText([extrude('e2'), extrude('e3')]);
    const files: Record<string, string> = {
      '/p/A.korvel': changed,
      '/p/B.korvel': JSON.stringify({ format: 'korvel-assembly', components: [] }),
    };
    const read = async (p: string) => files[p] ?? Promise.reject(new Error('gone'));
    const r = await updateFromFile(
      d,
      d.components.map((c) => c.id),
      read,
    );
    expect(r.updated).toEqual([d.components[0].id]);
    expect(r.toast).toBe('Updated 1 part from file');
    expect(r.doc.components[0].part.features.map((f) => f.id)).toEqual(['e2', 'e3']);
    expect(r.doc.components[0].source?.hash).toBe(hashText(changed));
    expect(r.doc.components[1]).toBe(d.components[1]);
    expect(r.doc.components[2]).toBe(d.components[2]);
    expect(r.failures).toEqual(['B: not a Korvel part', 'Gone: gone']);
  });

  it('says everything is up to date when nothing was updated, and counts in the plural', async () => {
    const d = linkedDoc();
    const none = await updateFromFile(d, [], async () => bracket);
    expect(none).toMatchObject({ doc: d, updated: [], toast: 'Everything is up to date' });
    const all = await updateFromFile(
      d,
      d.components.map((c) => c.id),
      async () => bracket,
    );
    expect(all.toast).toBe('Updated 3 parts from file');
  });

  it('breaks a link, keeping the embedded part', () => {
    const d = linkedDoc();
    const out = breakLink(d, d.components[0].id);
    expect('source' in out.components[0]).toBe(false);
    expect(out.components[0].part).toBe(d.components[0].part);
    expect(out.components[1]).toBe(d.components[1]);
  });
});
