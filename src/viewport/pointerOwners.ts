// The editors that may own the 3D view's pointer besides the sketch editor: the assembly viewport at an
// assembly's top level and the form environment's view. Each registers its handler here; the viewport asks
// them before its own handling. This module imports nothing, so either side may load first.

/** The assembly viewport's share of the pointer; each event handler returns true when it consumed the event. */
export interface AssemblyPointer {
  down(e: PointerEvent): boolean;
  move(e: PointerEvent): boolean;
  up(e: PointerEvent): boolean;
  dbl(e: MouseEvent): boolean;
  leave(): void;
}

/**
 * The form view's share of the pointer, asked only while the form environment is open. `onDown` returns
 * true when the view uses the press; the viewport then suspends navigation and captures the pointer.
 */
export interface FormPointer {
  onDown(e: PointerEvent): boolean;
  onMove(e: PointerEvent): void;
  onUp(e: PointerEvent): void;
  onDouble(e: MouseEvent): void;
}

let assembly: AssemblyPointer | null = null;
let form: FormPointer | null = null;

/**
 * Hands the pointer to the assembly viewport (registered while an assembly's top level is open), or takes
 * it back with null. The returned function takes back only this registration.
 */
export function setAssemblyPointer(handler: AssemblyPointer | null): () => void {
  assembly = handler;
  return () => {
    if (assembly === handler) assembly = null;
  };
}

/** Hands the pointer to the form view, or takes it back with null; the returned function takes back only this one. */
export function setFormPointer(handler: FormPointer | null): () => void {
  form = handler;
  return () => {
    if (form === handler) form = null;
  };
}

export function assemblyPointer(): AssemblyPointer | null {
  return assembly;
}

export function formPointer(): FormPointer | null {
  return form;
}
