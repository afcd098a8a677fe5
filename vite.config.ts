// Builds the two pages of the front end (main window and splash) into dist/.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { pinCodePlugin } from './scripts/pinCode.mjs';

export default defineConfig({
  plugins: [react(), pinCodePlugin()],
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
