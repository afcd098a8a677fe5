// The assembly store itself, its queries, and the working store that follows the open assembly (the composed
// body map, the last solved joint values, the joint locked for the next solve, the running animation).
import { create } from 'zustand';
import { useStore, type MessageLevel } from '../../model/store';
import { writtenBySave } from '../../model/store/document';
import type { AsmDoc } from '../types/records';
import { committedDoc, emptyAsmState, type AsmState, type BodyRef } from './state';

export const useAsm = create<AsmState>()(() => emptyAsmState());

/** An assembly is the open document. */
export function isAsm(): boolean {
  return useAsm.getState().doc !== null;
}

/** The assembly's top level is open: an assembly, and nothing edited in place. */
export function asmTop(): boolean {
  const s = useAsm.getState();
  return s.doc !== null && s.editing === null;
}

/** Undo steps kept besides the one just pushed. */
export const HISTORY_KEEP = 80;

interface Working {
  bodyMap: BodyRef[];
  /** The last solve's values per joint id. */
  lastSolved: Record<string, number[]>;
  /** The joint whose values the user has just set; the next solve keeps them. */
  lockNext: string | null;
  /** Bumped whenever another assembly (or none) becomes the open document, so late results are dropped. */
  generation: number;
  /** Stops the running joint animation. */
  stopAnimation: (() => void) | null;
  /** Linked part files already reported as unreadable in this session, whichever assembly links them. */
  reportedMissing: ReadonlySet<string>;
  /** True while the composed bodies are written into the part store. */
  composing: boolean;
  /** The generation whose rebuild pass is running, if one is. */
  passOf: number | null;
  /** The joint last driven from the panel, when, and the undo step it made (a quick retype merges into it). */
  lastDrive: { joint: string; at: number; entry: unknown } | null;
}

/** What the assembly's commands keep between calls without it being part of the document or its view. */
const useWorking = create<Working>()(() => ({
  bodyMap: [],
  lastSolved: {},
  lockNext: null,
  generation: 0,
  stopAnimation: null,
  reportedMissing: new Set(),
  composing: false,
  passOf: null,
  lastDrive: null,
}));

/** The working store as it is now, for the assembly store's own modules. */
export const working = (): Readonly<Working> => useWorking.getState();
/** Writes the working store; only the assembly store's own modules call it. */
export const setWorking = (patch: Partial<Working>): void => useWorking.setState(patch);

/** Forgets which linked files were reported missing (a new session's start, for the tests). */
export function forgetReportedFiles(): void {
  setWorking({ reportedMissing: new Set() });
}

/**
 * Of the linked files that could not be read, those not yet reported in this session (now marked as
 * reported); a file that reads again is forgotten, so losing it later is reported anew.
 */
export function newlyMissing(missing: readonly string[], readable: readonly string[]): string[] {
  const reported = new Set(working().reportedMissing);
  for (const path of readable) reported.delete(path);
  const fresh = missing.filter((path) => !reported.has(path));
  for (const path of fresh) reported.add(path);
  setWorking({ reportedMissing: reported });
  return fresh;
}

/** The composed bodies in order: which occurrence each belongs to and its index in the component's result. */
export function bodyMap(): readonly BodyRef[] {
  return working().bodyMap;
}

export function setBodyMap(map: BodyRef[]): void {
  setWorking({ bodyMap: map });
}

export function lastSolved(): Readonly<Record<string, number[]>> {
  return working().lastSolved;
}

export function setLastSolved(values: Record<string, number[]>): void {
  setWorking({ lastSolved: values });
}

/** Locks a joint's values for the next solve. */
export function lockJoint(id: string | null): void {
  setWorking({ lockNext: id });
}

/** The locked joint, taken: the next solve after it locks nothing. */
export function takeLock(): string | null {
  const id = working().lockNext;
  setWorking({ lockNext: null });
  return id;
}

/** The open assembly's generation: a result started under another generation belongs to another document. */
export function generation(): number {
  return working().generation;
}

/** Another document is open now: results still running for the old one are dropped. */
export function nextGeneration(): void {
  setWorking({ generation: working().generation + 1, lastSolved: {}, lockNext: null, bodyMap: [] });
}

export function setAnimationStop(stop: (() => void) | null): void {
  setWorking({ stopAnimation: stop });
}

/** Stops a running joint animation. */
export function stopAnimation(): void {
  const stop = working().stopAnimation;
  setWorking({ stopAnimation: null });
  stop?.();
  if (useAsm.getState().animating) useAsm.setState({ animating: false });
}

export function toast(text: string, level: MessageLevel = 'info'): void {
  useStore.getState().toast(text, level);
}

export function markDirty(): void {
  if (!useStore.getState().dirty) useStore.getState().setDirty(true);
}

/** A step of the assembly history: the document is as saved again when its assembly and features both are. */
export function markStep(): void {
  const s = useAsm.getState();
  const part = useStore.getState();
  part.setSideSaved('assembly', committedDoc(s) === s.savedDoc && s.savedAt === part.savedAt);
}

/** The assembly the save of the file is writing. */
export const writtenAssembly = writtenBySave<AsmDoc | null>();

/**
 * The part store was saved or opened: the assembly as it went into the file is the saved one; a change made
 * while the file was written stays unsaved.
 */
export function heldAsSaved(): void {
  const savedAt = useStore.getState().savedAt;
  const savedDoc = writtenAssembly.saved(savedAt, committedDoc(useAsm.getState()));
  useAsm.setState({ savedDoc, savedAt });
  if (committedDoc(useAsm.getState()) !== savedDoc) markStep();
}

/** The document as text, to tell whether a command changed it. */
export const sameDoc = (a: AsmDoc, b: AsmDoc): boolean => a === b || JSON.stringify(a) === JSON.stringify(b);
