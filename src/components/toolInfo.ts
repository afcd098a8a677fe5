// What each tool does and how to use it: the tool-tip texts, also the header of a command's panel. Every
// environment brings the texts of its own tools with its registered object.

import { byLayer } from '../environments/registry';
import type { ToolInfo } from '../model/kinds';

export type { ToolInfo } from '../model/kinds';

/** Every registered tool tip by key, lowest layer first. */
export function toolInfos(): Record<string, ToolInfo> {
  return Object.assign({}, ...byLayer().map((env) => env.tips?.info ?? {})) as Record<string, ToolInfo>;
}

/** The texts of a tool-tip key, from whichever environment registered it first (lowest layer first). */
export function toolInfoOf(key: string | undefined): ToolInfo | undefined {
  if (!key) return undefined;
  for (const env of byLayer()) {
    const info = env.tips?.info[key];
    if (info) return info;
  }
  return undefined;
}
