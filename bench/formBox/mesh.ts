// Writes the form view's smooth preview of the placed 64-a-side box (positions, normals, indices) as raw files
// into the folder named by the first argument, for the bare three.js page of bench/formBox/run.mjs.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PRIM_DEFAULTS, frameOf, placeCage, primitive } from '../../src/form/cage';
import { smoothTess } from '../../src/form/view/mesh';
import { ORIGIN_PLANES } from '../../src/model/types';

const dir = process.argv[2];
const cage = placeCage(primitive({ ...PRIM_DEFAULTS.box, faces: [64, 64, 64] }), frameOf(ORIGIN_PLANES.XZ));
const { tess } = smoothTess(cage);
for (const [name, a] of [
  ['positions', tess.positions],
  ['normals', tess.normals],
  ['indices', tess.indices],
] as const)
  writeFileSync(join(dir, `${name}.bin`), new Uint8Array(a.buffer, a.byteOffset, a.byteLength));
