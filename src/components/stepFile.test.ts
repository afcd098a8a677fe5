// Which files Import STEP takes: STEP files written by FreeCAD and OpenCASCADE, and not their IGES or STL
// files (OpenCASCADE's sample data from Debian's occt-misc, where installed).
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { isStepFile } from './stepFile';

const OCCT = '/usr/share/opencascade/data';
const enc = (s: string) => new TextEncoder().encode(s);

describe('isStepFile', () => {
  it('takes the STEP file FreeCAD wrote', () => {
    expect(isStepFile(readFileSync(join(__dirname, '../../fixtures/step/plate_with_hole.step')))).toBe(true);
  });

  it.each([
    ['a byte-order mark and white space before the start', '\ufeff\r\n  ISO-10303-21;\nHEADER;', true],
    ['a start in lower case', 'iso-10303-21;', true],
    // Mended fault: OpenCASCADE reads a STEP file that opens with a comment; it was refused as not STEP.
    ['comments before the start', '/* written by a tool */\n/* * / */ ISO-10303-21;\nHEADER;', true],
    ['a comment that never closes', '/* ISO-10303-21;', false],
    ['a comment before an IGES start', '/* x */ S      1', false],
    ['a start cut short', 'ISO-10303-2', false],
    ['an empty file', '', false],
    ['a Korvel part', '{"format":"korvel"}', false],
  ])('%s: %s', (_what, text, step) => expect(isStepFile(enc(text))).toBe(step));

  const files = ['step/linkrods.step', 'step/screw.step', 'iges/bearing.iges', 'iges/hammer.iges', 'stl/shape.stl'];
  it.skipIf(!existsSync(OCCT)).each(files)("tells OpenCASCADE's %s by its contents", (file) => {
    expect(isStepFile(readFileSync(join(OCCT, file)))).toBe(file.startsWith('step/'));
  });
});
