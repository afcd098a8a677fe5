// Unit tests: *.test.ts(x) beside the modules, in plain node unless a file asks for jsdom.
import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
    environment: 'node',
    // A few tests do seconds of honest work (deep expressions, font outlines); on a loaded machine the
    // default 5 s would fail them for the machine's sake, not the code's.
    testTimeout: 30_000,
    // Vitest keeps one core for its own process, which leaves a single worker on two cores while that process
    // mostly waits: two workers there, as many as before on larger machines.
    maxWorkers: Math.max(availableParallelism() - 1, 2),
  },
});
