// Types of the headless scene pages (scenePage.mjs) for the TypeScript tests.
import type { Page } from 'playwright-core';

export const root: string;

export interface Korvel {
  rebuild(doc: unknown): Promise<Buffer>;
  close(): void;
}
export function startKorvel(exe?: string): Promise<Korvel>;

export interface ScenePage {
  page: Page;
  base: string;
  errors: string[];
  addFile(name: string, bytes: Uint8Array): void;
  close(): Promise<void>;
}
export function openScenePage(options: {
  entry: string;
  width?: number;
  height?: number;
  files?: Record<string, Uint8Array>;
  background?: string;
}): Promise<ScenePage>;
