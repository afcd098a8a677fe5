// What each tool does and how to use it: the tool-tip texts, also the header of a command's panel.

import { FEATURE_KINDS } from '../model/kinds';
import type { ToolInfo } from '../model/kinds';
import { SKETCH_TOOL_INFO } from '../viewport/sketch/tools';
import { FORM_TOOL_INFO } from '../form/tools';
import { MESH_TOOL_INFO } from '../mesh/tips';
import { RENDER_TOOL_INFO } from '../render/tips';

export type { ToolInfo } from '../model/kinds';

/** Every tool tip: the feature kinds' own, then the sketch, form, mesh and render tools'. */
export const TOOL_INFO: Readonly<Record<string, ToolInfo>> = {
  ...Object.fromEntries(Object.entries(FEATURE_KINDS).flatMap(([kind, row]) => (row.tip ? [[kind, row.tip]] : []))),
  ...SKETCH_TOOL_INFO,
  ...FORM_TOOL_INFO,
  ...MESH_TOOL_INFO,
  ...RENDER_TOOL_INFO,
};

// tool tips that environments bring with their own tabs, by key
const added: Record<string, ToolInfo> = {};

/** Adds tool-tip texts under their keys (an environment's own commands); the returned function takes them back. */
export function addToolInfo(map: Readonly<Record<string, ToolInfo>>): () => void {
  Object.assign(added, map);
  return () => {
    for (const k of Object.keys(map)) if (added[k] === map[k]) delete added[k];
  };
}

/** The info of a tool-tip key: a command kind, or "sk-" followed by a sketch tool. */
export function toolInfoOf(key: string | undefined): ToolInfo | undefined {
  if (!key) return undefined;
  if (TOOL_INFO[key]) return TOOL_INFO[key];
  if (added[key]) return added[key];
  const name = key.replace(/^sk-/, '');
  const info = TOOL_INFO[name];
  if (!info || name === key) return info;
  // a sketch tool named like a 3D command (Split) shows only what the command's text says of sketches
  const inSketch = /In a sketch: (.+)$/.exec(info.what)?.[1];
  return inSketch ? { what: inSketch[0].toUpperCase() + inSketch.slice(1) } : info;
}
