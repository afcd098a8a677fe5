// Lint rules for the front end, and the layers they hold: pure libraries, stores, the kernel bridge, the shell.
//
// Layers, each importing only from those after it:
//   components, viewport (React, three.js)  →  stores (zustand)  →  pure libraries
// and `src/kernel` alone talks to the core. A layer may still take *types* from any other.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

/** Geometry and document code: data in, data out; testable in plain node. */
export const PURE = [
  'src/lib/**',
  'src/sketch/**',
  'src/model/**',
  'src/mesh/**',
  'src/assembly/types/**',
  'src/assembly/solve/**',
  'src/assembly/snap/**',
  'src/drawing/writers/**',
  'src/viewport/geom/**',
  'src/form/cage/**',
  'src/form/acc/**',
  'src/drawing/geom/**',
  'src/drawing/flat/pattern.ts',
];

/** An environment's registration and tab beside its pure library: they plug it into the shell. */
const ENVIRONMENT_MODULES = ['src/mesh/environment.ts', 'src/mesh/tab.ts', 'src/mesh/actions.ts'];

/** zustand stores: the part store, the environment registry and the mesh store. */
export const STORES = ['src/model/store/**', 'src/environments/**', 'src/mesh/store.ts'];

/** Tests, benchmarks and fixture builders may reach across layers to set a scene up. */
const SUPPORT = [
  '**/*.test.ts',
  '**/*.test.tsx',
  '**/*.bench.ts',
  '**/*Fixture.ts',
  '**/*Fixture.tsx',
  '**/*Fixtures.ts',
];

const TRANSPORT = {
  group: ['**/kernel/api', '**/kernel/pageHost', '**/kernel/rebuild', '**/kernel/rebuilder'],
  importNames: ['invoke'],
  message: 'Only src/kernel calls the core: add a typed function there.',
};

const UI = [
  { group: ['react', 'react-dom', 'react-dom/*', 'react/*'], message: 'No React here.', allowTypeImports: true },
  { group: ['three', 'three/*', 'three-*'], message: 'No three.js here.', allowTypeImports: true },
  {
    group: ['**/components', '**/components/*', '**/viewport', '**/viewport/*'],
    message: 'No user interface here.',
    allowTypeImports: true,
  },
];

const KERNEL_TYPES_ONLY = {
  group: ['**/kernel', '**/kernel/*'],
  message: 'Take only types from src/kernel here; the bridge and the rebuild loop call into this layer, not back.',
  allowTypeImports: true,
};

const restrict = (patterns) => ['error', { patterns }];

/**
 * Where a store's own module lives: only there (and in tests and fixtures) is it written with `setState`.
 * The part store is written through its slices' actions even from the other stores.
 */
export const STORE_HOMES = [
  'src/model/store/**',
  'src/environments/**',
  'src/mesh/**',
  'src/form/store/**',
  'src/assembly/store/**',
  'src/assembly/viewport/**',
  'src/assembly/drawing/**',
  'src/drawing/store/**',
  'src/components/docs.ts',
  'src/components/shellUi.ts',
  'src/components/Updater.tsx',
  'src/viewport/sketch/sketchPointer.ts',
  'src/viewport/dragReadout.ts',
  'src/viewport/sketch/driveStore.ts',
  'src/components/ui/Icons.tsx',
];

/** A store's `setState` called from outside (a React component's own `this.setState` is no store). */
const RAW_WRITE = {
  selector:
    "CallExpression[callee.type='MemberExpression'][callee.property.name='setState'][callee.object.type!='ThisExpression']",
  message: "Write a store through a named action: setState stays in the store's own module.",
};

const RAW_PART_WRITE = {
  selector:
    "CallExpression[callee.type='MemberExpression'][callee.property.name='setState'][callee.object.name='useStore']",
  message: 'Write the part store through a named action of its slices (src/model/store).',
};

export default tseslint.config(
  { ignores: ['dist/**', 'build*/**', 'node_modules/**', 'public/**', 'core/**', 'scripts/lint/fixtures/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      '@typescript-eslint/no-restricted-imports': restrict([TRANSPORT]),
    },
  },
  {
    // node scripts: benchmarks and this file
    files: ['**/*.js', '**/*.mjs'],
    languageOptions: { globals: { process: 'readonly', console: 'readonly', URL: 'readonly' } },
  },
  {
    files: ['src/kernel/**'],
    rules: { '@typescript-eslint/no-restricted-imports': 'off' },
  },
  {
    files: ['src/**'],
    ignores: [...SUPPORT, ...STORE_HOMES],
    rules: { 'no-restricted-syntax': ['error', RAW_WRITE] },
  },
  {
    files: STORE_HOMES,
    ignores: [...SUPPORT, 'src/model/store/**'],
    rules: { 'no-restricted-syntax': ['error', RAW_PART_WRITE] },
  },
  {
    files: STORES,
    ignores: SUPPORT,
    rules: { '@typescript-eslint/no-restricted-imports': restrict([TRANSPORT, KERNEL_TYPES_ONLY, ...UI]) },
  },
  {
    files: PURE,
    ignores: [...SUPPORT, ...STORES, ...ENVIRONMENT_MODULES],
    rules: {
      '@typescript-eslint/no-restricted-imports': restrict([
        TRANSPORT,
        KERNEL_TYPES_ONLY,
        ...UI,
        { group: ['zustand', 'zustand/*'], message: 'No store here.', allowTypeImports: true },
        {
          group: ['**/store', '**/store/*', '**/environments', '**/environments/*'],
          message: 'Pure libraries take data, not the store.',
          allowTypeImports: true,
        },
      ]),
    },
  },
);
