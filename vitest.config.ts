// Unit tests: *.test.ts(x) beside the modules, in plain node unless a file asks for jsdom.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
    environment: 'node',
    // A few tests do seconds of honest work (deep expressions, font outlines); on a loaded machine the
    // default 5 s would fail them for the machine's sake, not the code's.
    testTimeout: 30_000,
  },
});
