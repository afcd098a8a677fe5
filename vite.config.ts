// Builds the two pages of the front end (main window and splash) into dist/.
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { pinCodePlugin } from './scripts/pinCode.mjs';

/**
 * The splash window shows while everything else loads: it is one file with its own style, so the build's one
 * stylesheet (all of the main page's) is not linked into it.
 */
function splashAlone(): Plugin {
  return {
    name: 'korvel-splash-alone',
    transformIndexHtml: {
      order: 'post',
      handler: (html, ctx) =>
        ctx.filename.endsWith('splash.html') ? html.replace(/\s*<link rel="stylesheet"[^>]*>/g, '') : html,
    },
  };
}

export default defineConfig({
  plugins: [react(), pinCodePlugin(), splashAlone()],
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    // One stylesheet, linked by the page itself: no style is fetched after start-up, when another program may
    // hold the page's address.
    cssCodeSplit: false,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        splash: resolve(import.meta.dirname, 'splash.html'),
      },
    },
  },
});
