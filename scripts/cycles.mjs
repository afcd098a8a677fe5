// The import-cycle check: lists every cycle among the front end's modules, type-only imports included, and
// fails when there is one. `node scripts/cycles.mjs [folder]` (the front end's `src` by default).
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import madge from 'madge';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const folder = resolve(process.argv[2] ?? resolve(root, 'src'));
const graph = await madge(folder, {
  fileExtensions: ['ts', 'tsx'],
  tsConfig: resolve(root, 'tsconfig.json'),
  // a knot of types still ties two modules' changes together, so type-only imports count
  detectiveOptions: { ts: { skipTypeImports: false }, tsx: { skipTypeImports: false } },
});
const cycles = graph.circular();
if (cycles.length) {
  console.error(`${cycles.length} import cycle${cycles.length > 1 ? 's' : ''} in ${folder}:`);
  for (const cycle of cycles) console.error(`  ${[...cycle, cycle[0]].join(' > ')}`);
  process.exit(1);
}
console.log(`No import cycles among the ${Object.keys(graph.obj()).length} modules of ${folder}.`);
