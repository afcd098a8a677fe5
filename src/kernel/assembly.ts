// The assembly command of the core: one request kind and its JSON body, answered with a text.
import { invoke } from './api';

export type AssemblyRequestKind = 'export' | 'project' | 'interference';

/** Calls `assembly_request`; resolves with the core's text ("{}", or a JSON list), rejects with its error text. */
export function assemblyCall(kind: AssemblyRequestKind, body: string): Promise<string> {
  return invoke<string>('assembly_request', { kind, body });
}
