// The folder back-edge count: value imports between the top-level folders of the front end, type-only imports
// left out, and the folder pairs that import each other both ways with the number of imports each way.
// `node scripts/backEdges.mjs [folder] [--edges] [--tests]` (the front end's `src` by default; `--edges` lists
// every import of a two-way pair). Tests, benchmarks and fixture builders may reach across the layers to set a
// scene up (as in the lint rules), so they are left out unless `--tests` is given. The widgets of
// `components/ui` know nothing of the shell and every layer may use them, so they count as a folder of their own.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const listEdges = args.includes('--edges');
const withTests = args.includes('--tests');
const SUPPORT = /\.(test|bench)\.tsx?$|Fixtures?\.tsx?$/;
const folder = resolve(args.find((a) => !a.startsWith('--')) ?? resolve(root, 'src'));

/** Every .ts/.tsx file under `dir`. */
function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    const wanted = /\.tsx?$/.test(name) && !name.endsWith('.d.ts') && (withTests || !SUPPORT.test(name));
    return wanted ? [path] : [];
  });
}

/** The file a relative specifier names, or null for a package or a file outside the tree. */
function resolveSpecifier(from, spec) {
  if (!spec.startsWith('.')) return null;
  const base = resolve(dirname(from), spec);
  const tries = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')];
  return tries.find((p) => existsSync(p) && statSync(p).isFile()) ?? null;
}

/** True when an import or export declaration brings in nothing but types. */
function typeOnly(node) {
  if (ts.isImportDeclaration(node)) {
    const clause = node.importClause;
    if (!clause) return false; // a side-effect import runs the module
    if (clause.isTypeOnly) return true;
    if (clause.name) return false;
    const bindings = clause.namedBindings;
    if (!bindings || ts.isNamespaceImport(bindings)) return false;
    return bindings.elements.length > 0 && bindings.elements.every((e) => e.isTypeOnly);
  }
  if (node.isTypeOnly) return true;
  const clause = node.exportClause;
  return (
    !!clause && ts.isNamedExports(clause) && clause.elements.length > 0 && clause.elements.every((e) => e.isTypeOnly)
  );
}

/** The module specifiers `file` takes values from: static imports, re-exports and dynamic `import()`. */
function valueImports(file) {
  const text = readFileSync(file, 'utf8');
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, false);
  const specs = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      if (!typeOnly(node)) specs.push(node.moduleSpecifier.text);
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] &&
      ts.isStringLiteral(node.arguments[0])
    ) {
      specs.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return specs;
}

/** Sub-folders that count as folders of their own. */
const OWN = [['components', 'ui']];

/** The top-level folder of a file under the tree (or its own sub-folder); files at the root are "(root)". */
function topFolder(file) {
  const parts = relative(folder, file).split(sep);
  if (parts.length === 1) return '(root)';
  const own = OWN.find((o) => parts.length > o.length && o.every((name, i) => parts[i] === name));
  return own ? own.join('/') : parts[0];
}

// edges[a][b]: the imports from a module in a to a module in b (one per importing module and imported module)
const edges = new Map();
for (const file of sources(folder)) {
  const from = topFolder(file);
  const seen = new Set();
  for (const spec of valueImports(file)) {
    const target = resolveSpecifier(file, spec);
    if (!target || seen.has(target)) continue;
    seen.add(target);
    const to = topFolder(target);
    if (from === to || from === '(root)' || to === '(root)') continue;
    if (!edges.has(from)) edges.set(from, new Map());
    const row = edges.get(from);
    if (!row.has(to)) row.set(to, []);
    row.get(to).push(`${relative(folder, file)} -> ${relative(folder, target)}`);
  }
}

const list = (a, b) => edges.get(a)?.get(b) ?? [];
const pairs = [];
for (const [a, row] of edges)
  for (const b of row.keys()) if (a < b && list(b, a).length) pairs.push([a, b, list(a, b).length, list(b, a).length]);
pairs.sort((x, y) => y[2] + y[3] - (x[2] + x[3]) || x[0].localeCompare(y[0]) || x[1].localeCompare(y[1]));

console.log(`${pairs.length} folder pair${pairs.length === 1 ? '' : 's'} importing both ways in ${folder}:`);
for (const [a, b, ab, ba] of pairs) {
  console.log(`  ${a} ↔ ${b} ${ab}/${ba}`);
  if (listEdges) for (const edge of [...list(a, b), ...list(b, a)]) console.log(`      ${edge}`);
}
