// The sketch editor is handed its store: no module of the editor imports the part store itself, only the
// ones that connect the sketch environment to the application do.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const HERE = __dirname;
const STORE = resolve(HERE, '../../model/store');

/** The application's side of the environment: its ribbon tab, marking menu and drive panel, and the test set-up. */
const APP_WIRING = ['ribbon.ts', 'sketchMenu.ts', 'SketchDrivePanel.tsx', 'editorFixture.ts'];

/** The names a module imports as values from the part store's own module. */
function storeImports(path: string): string[] {
  const src = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest, true);
  const names: string[] = [];
  for (const st of src.statements) {
    if (!ts.isImportDeclaration(st) || !ts.isStringLiteral(st.moduleSpecifier)) continue;
    const target = resolve(dirname(path), st.moduleSpecifier.text).replace(/\/index$/, '');
    const clause = st.importClause;
    if (target !== STORE || !clause || clause.isTypeOnly) continue;
    if (clause.name) names.push(clause.name.text);
    const bound = clause.namedBindings;
    if (bound && ts.isNamespaceImport(bound)) names.push(`* as ${bound.name.text}`);
    if (bound && ts.isNamedImports(bound))
      for (const el of bound.elements) if (!el.isTypeOnly) names.push(el.name.text);
  }
  return names;
}

const modules = readdirSync(HERE).filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f));

describe('the sketch editor’s store', () => {
  it('no editor module imports the part store; it comes in through the editor’s constructor', () => {
    const importing = modules.filter((f) => !APP_WIRING.includes(f) && storeImports(join(HERE, f)).length > 0);
    expect(importing).toEqual([]);
  });

  it('the scan sees an import of the store where there is one', () => {
    // the wiring does import it, so a scan that finds nothing is broken rather than the editor clean
    expect(storeImports(join(HERE, 'ribbon.ts'))).toContain('useStore');
    for (const f of APP_WIRING) expect(modules, f).toContain(f);
  });
});
