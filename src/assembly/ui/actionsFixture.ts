// A recording stand-in for the assembly operations: every call is kept as [name, ...arguments].
import type { AsmActions } from './actions';

export function recordingActions(): AsmActions & { calls: unknown[][] } {
  const calls: unknown[][] = [];
  return new Proxy({ calls } as AsmActions & { calls: unknown[][] }, {
    get: (target, name) =>
      name === 'calls' ? target.calls : (...args: unknown[]) => void calls.push([String(name), ...args]),
  });
}
