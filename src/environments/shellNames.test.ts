// The shell names no environment: every id an environment declares (in its merge into EnvironmentStates) is
// absent from the shell's files, as a string, a property, a word of an identifier or an imported folder.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const SRC = join(__dirname, '..');

/** The files that only read the registry. */
const SHELL = [
  'components/keys.ts',
  'components/history.ts',
  'components/ribbonTabs.ts',
  'components/layout.ts',
  'App.tsx',
  'components/docs.ts',
  'components/toolInfo.ts',
  'components/tipImages.ts',
  'model/partFile.ts',
  'model/partFileOps.ts',
];

/** The folders an environment lives in; the shell imports none of them. */
const ENVIRONMENT_FOLDERS = [
  'assembly',
  'form',
  'drawing',
  'mesh',
  'render',
  'viewport/sketch',
  'components/partModeller',
];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

const parse = (path: string, text = readFileSync(path, 'utf8')) =>
  ts.createSourceFile(
    path,
    text,
    ts.ScriptTarget.Latest,
    true,
    path.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS,
  );

/** The ids the environments declare: the members of their `EnvironmentStates` merges. */
function declaredIds(): Set<string> {
  const ids = new Set<string>();
  for (const path of sourceFiles(SRC)) {
    const visit = (node: ts.Node): void => {
      if (ts.isModuleDeclaration(node) && ts.isStringLiteral(node.name) && node.name.text.endsWith('/ids')) {
        node.body?.forEachChild((d) => {
          if (ts.isInterfaceDeclaration(d) && d.name.text === 'EnvironmentStates')
            for (const m of d.members) if (m.name && ts.isIdentifier(m.name)) ids.add(m.name.text);
        });
      }
      node.forEachChild(visit);
    };
    visit(parse(path));
  }
  return ids;
}

const words = (name: string) =>
  (/^[A-Z0-9_]+$/.test(name) ? name.split('_') : name.split(/(?=[A-Z])|_/)).map((w) => w.toLowerCase());

// The sketch editor's keys table waits in keys.ts for the sketch editor's move into its own folder.
const MOVING = new Set(['SKETCH_KEYS']);

/** Every place in a source text that names one of the ids, as "what: text". */
function namings(path: string, text: string, ids: Set<string>): string[] {
  const found: string[] = [];
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      const from = node.moduleSpecifier.text;
      if (ENVIRONMENT_FOLDERS.some((f) => new RegExp(`(^|/)${f}(/|$)`).test(from))) found.push(`import: ${from}`);
      node.importClause?.forEachChild(visit);
      return;
    }
    if ((ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) && ids.has(node.text))
      found.push(`string: ${node.text}`);
    if (ts.isIdentifier(node) && !MOVING.has(node.text) && words(node.text).some((w) => ids.has(w)))
      found.push(`name: ${node.text}`);
    node.forEachChild(visit);
  };
  visit(parse(path, text));
  return found;
}

describe('the shell names no environment', () => {
  const ids = declaredIds();

  it('finds the ids every environment declares where it lives', () => {
    for (const id of ['model', 'sketch', 'drawing', 'assembly', 'mesh', 'form', 'render', 'files', 'updater'])
      expect(ids, id).toContain(id);
  });

  it.each(SHELL)('%s', (file) => {
    const path = join(SRC, file);
    expect(namings(relative(SRC, path), readFileSync(path, 'utf8'), ids)).toEqual([]);
  });

  it('would catch a shell that branches on an environment', () => {
    const text = [
      "import { registerDrawingEnvironment } from './drawing/environment';",
      'const asm = envs.assembly?.state;',
      "if (s.env === 'mesh') run();",
      'const FORM_KEYS = {};',
    ].join('\n');
    expect(namings('shell.ts', text, ids)).toEqual([
      'import: ./drawing/environment',
      'name: registerDrawingEnvironment',
      'name: assembly',
      'string: mesh',
      'name: FORM_KEYS',
    ]);
  });
});
