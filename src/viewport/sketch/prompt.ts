// The prompt line of the sketch editor: the active tool's step, or what an open value box asks for.
import type { AskField, Prompt } from './framework';
import { sketchToolRow } from './tools';

const SEP = '  ·  ';

/** "a", "a and b", "a, b and c". */
function joinLabels(labels: string[]): string {
  if (labels.length < 2) return labels.join('');
  return `${labels.slice(0, -1).join(', ')} and ${labels[labels.length - 1]}`;
}

/**
 * What the prompt line shows: nothing for a tool without prompt texts (the Select tool); with a value box open "Type the …  ·  Enter
 * applies" naming its fields; otherwise the tool's own prompt.
 */
export function promptWithBox(tool: string, box: readonly AskField[] | null, own: Prompt | null): Prompt | null {
  const row = sketchToolRow(tool);
  if (row && row.prompt === undefined) return null;
  if (box && box.length) {
    const labels = box.map((f) => (f.label ? f.label.toLowerCase() : 'value'));
    return {
      step: `Type the ${joinLabels(labels)}${SEP}Enter applies`,
      tip: box.length > 1 ? `Tab jumps to the next box${SEP}Esc cancels` : 'Esc cancels',
    };
  }
  return own;
}
