import type { Plugin } from 'vite';

/** `html` with its module script and stylesheets pinned, and an import map pinning `files` (path to bytes). */
export function pinCode(html: string, files: Map<string, Uint8Array>): string;
/** The build step that pins the output folder's index.html once every file of the build is written. */
export function pinCodePlugin(): Plugin;
