// The assembly store's state record, its running commands and its snapshots for document tabs.
import type { RebuildResult } from '../../kernel/bundle';
import type { InterferenceHit } from '../kernel/bridge';
import type { AsmDoc, Joint, JointType } from '../types/records';

/** A selected or hovered item of the assembly. */
export interface AsmSel {
  kind: 'occ' | 'joint';
  id: string;
}

/** A component's last rebuild: the feature fingerprint it was built from, its result, and why it failed. */
export interface CompResult {
  key: string;
  res: RebuildResult | null;
  error?: string;
}

/** The joint command. Steps: 0 origin on component 1, 1 origin on component 2, 2 adjust (as-built: one more). */
export interface JointTool {
  kind: 'joint';
  type: JointType;
  asBuilt: boolean;
  step: number;
  draft: Joint;
  occA?: string;
  occB?: string;
  /** The joint being edited, when the command edits one. */
  editId?: string;
  /** The document when the command started. */
  before: AsmDoc;
}

export interface MoveTool {
  kind: 'move';
  occs: string[];
  before: AsmDoc;
}

export interface DriveTool {
  kind: 'drive';
  joint: string | null;
  before: AsmDoc;
}

export interface BomTool {
  kind: 'bom';
}

export interface InterferenceTool {
  kind: 'interference';
  busy: boolean;
  hits: InterferenceHit[] | null;
}

/** The running assembly command. */
export type AsmTool = JointTool | MoveTool | DriveTool | BomTool | InterferenceTool;

export interface AsmState {
  /** The open assembly; null while the open document is a part. */
  doc: AsmDoc | null;
  /** The occurrence edited in place. */
  editing: string | null;
  sel: AsmSel[];
  hover: AsmSel | null;
  /** Undo steps, oldest first. */
  past: AsmDoc[];
  /** Redo steps, the next one first. */
  future: AsmDoc[];
  tool: AsmTool | null;
  /** Per component id. */
  results: Record<string, CompResult>;
  /** Per joint id: its problem. */
  status: Record<string, string>;
  /** Linked components whose file changed on disk. */
  outdated: string[];
  animating: boolean;
  /** The document as last saved or opened, and the number of that save in the part store. */
  savedDoc: AsmDoc | null;
  savedAt: number;
}

/** What a document tab parks of the assembly. */
export interface AsmSnapshot {
  doc: AsmDoc | null;
  editing: string | null;
  past: AsmDoc[];
  future: AsmDoc[];
  results: Record<string, CompResult>;
  status: Record<string, string>;
  outdated: string[];
  savedDoc?: AsmDoc | null;
  savedAt?: number;
  /** A command the user changed, parked with the document to run again when its tab comes back. */
  tool?: AsmTool | null;
}

/**
 * The assembly as its last step left it: while a joint, move or drive command runs, the document on screen is its
 * preview, and the document is what the command started from until OK makes the preview a step.
 */
export function committedDoc(s: Pick<AsmState, 'doc' | 'tool'>): AsmDoc | null {
  const t = s.tool;
  return s.doc && t && (t.kind === 'joint' || t.kind === 'move' || t.kind === 'drive') ? t.before : s.doc;
}

/** One composed body: its occurrence and its index in the component's result. */
export interface BodyRef {
  occ: string;
  body: number;
}

export function emptyAsmState(): AsmState {
  return {
    doc: null,
    editing: null,
    sel: [],
    hover: null,
    past: [],
    future: [],
    tool: null,
    results: {},
    status: {},
    outdated: [],
    animating: false,
    savedDoc: null,
    savedAt: 0,
  };
}
