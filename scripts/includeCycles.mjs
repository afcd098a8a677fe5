// The include-cycle check of the C++ core: lists every cycle among its files and fails when there is one.
// `node scripts/includeCycles.mjs [folder]` (the core by default). A header and the source of the same name beside
// it are one unit, since the source is where the header's work is done: a.cpp including b.h while b.cpp includes a.h
// is a cycle, though no header includes another.
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const folder = resolve(process.argv[2] ?? resolve(root, 'core'));
const headers = new Set(['.h', '.hpp', '.hxx']);
const sources = new Set(['.cpp', '.cc', '.cxx']);

function extension(file) {
  const dot = file.lastIndexOf('.');
  return dot < 0 ? '' : file.slice(dot);
}

function walk(dir, out) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) walk(path, out);
    else if (headers.has(extension(entry.name)) || sources.has(extension(entry.name))) out.push(path);
  }
  return out;
}

if (!existsSync(folder)) {
  console.error(`No folder ${folder}`);
  process.exit(1);
}
const files = walk(folder, []);
const known = new Set(files);
// A file's unit: its path without the extension when a header and a source share it, else the file itself.
const stems = new Map();
for (const file of files) {
  const stem = file.slice(0, file.length - extension(file).length);
  stems.set(stem, (stems.get(stem) ?? 0) + 1);
}
const unitOf = (file) => {
  const stem = file.slice(0, file.length - extension(file).length);
  return stems.get(stem) > 1 ? stem : file;
};

// Quoted includes are looked for beside the file, then from the folder and its `src`, then as the one file under the
// folder whose path ends so (the test and bench folders add include paths of their own); nearest wins among several.
function resolveInclude(from, name) {
  for (const base of [dirname(from), folder, join(folder, 'src')]) {
    const path = resolve(base, name);
    if (known.has(path)) return path;
  }
  if (name.startsWith('.')) return undefined;
  const matches = files.filter((f) => f.endsWith(sep + name));
  if (matches.length === 0) return undefined;
  const shared = (f) => {
    let n = 0;
    while (n < f.length && n < from.length && f[n] === from[n]) n++;
    return n;
  };
  return matches.reduce((best, f) => (shared(f) > shared(best) ? f : best));
}

const edges = new Map();
for (const file of files) {
  const unit = unitOf(file);
  if (!edges.has(unit)) edges.set(unit, new Set());
  const text = readFileSync(file, 'utf8');
  for (const match of text.matchAll(/^\s*#\s*include\s*"([^"]+)"/gm)) {
    const target = resolveInclude(file, match[1]);
    if (target === undefined) continue;
    const to = unitOf(target);
    if (to !== unit) edges.get(unit).add(to);
  }
}

// Tarjan's strongly connected components; each of more than one unit holds at least one cycle.
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const knots = [];
let next = 0;
function connect(v) {
  const frames = [[v, [...(edges.get(v) ?? [])], 0]];
  index.set(v, next);
  low.set(v, next++);
  stack.push(v);
  onStack.add(v);
  while (frames.length) {
    const frame = frames[frames.length - 1];
    const [u, out] = frame;
    if (frame[2] < out.length) {
      const w = out[frame[2]++];
      if (!index.has(w)) {
        index.set(w, next);
        low.set(w, next++);
        stack.push(w);
        onStack.add(w);
        frames.push([w, [...(edges.get(w) ?? [])], 0]);
      } else if (onStack.has(w)) {
        low.set(u, Math.min(low.get(u), index.get(w)));
      }
      continue;
    }
    frames.pop();
    if (frames.length) {
      const parent = frames[frames.length - 1][0];
      low.set(parent, Math.min(low.get(parent), low.get(u)));
    }
    if (low.get(u) === index.get(u)) {
      const knot = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        knot.push(w);
      } while (w !== u);
      if (knot.length > 1) knots.push(knot);
    }
  }
}
for (const v of edges.keys()) if (!index.has(v)) connect(v);

// One shortest ring through each knot's first unit, to name the includes to undo.
function ring(knot) {
  const inKnot = new Set(knot);
  const start = [...knot].sort()[0];
  const before = new Map([[start, null]]);
  const queue = [start];
  while (queue.length) {
    const u = queue.shift();
    for (const w of edges.get(u)) {
      if (w === start) {
        const path = [];
        for (let at = u; at !== null; at = before.get(at)) path.unshift(at);
        return path;
      }
      if (inKnot.has(w) && !before.has(w)) {
        before.set(w, u);
        queue.push(w);
      }
    }
  }
  return knot;
}

const show = (unit) => relative(folder, unit);
if (knots.length) {
  console.error(`${knots.length} include cycle${knots.length > 1 ? 's' : ''} in ${folder}:`);
  for (const knot of knots) {
    const path = ring(knot);
    const rest = knot.length > path.length ? ` (${knot.length} units tied together)` : '';
    console.error(`  ${[...path, path[0]].map(show).join(' > ')}${rest}`);
  }
  process.exit(1);
}
console.log(`No include cycles among the ${edges.size} units of ${folder}.`);
