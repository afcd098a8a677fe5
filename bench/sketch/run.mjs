// Bundles the solver benchmark and runs it with node: node bench/sketch/run.mjs [--dense]
import { build } from "rolldown";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = join(mkdtempSync(join(tmpdir(), "sketch-bench-")), "solve.mjs");
await build({ input: join(here, "solve.ts"), output: { file: out, format: "esm" }, logLevel: "silent" });
await import(pathToFileURL(out).href);
