// Identifier generator: prefix, epoch milliseconds in base 36, a module-wide running counter in base 36.

let counter = 0;

export function newId(prefix = 'f'): string {
  return prefix + Date.now().toString(36) + (counter++).toString(36);
}

export type IdGen = (prefix: string) => string;
