// Browser and desktop tests against the built program (build/korvel): run after `make build`.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    // the hooks wait for the page's boot, which on a loaded machine takes minutes: those waits fail on their
    // own when the boot makes no step (untilAppReady), so the hooks' cap is only a last resort
    hookTimeout: 600_000,
    // Each file starts its own program and browser, and waits mostly on the page: two files at a time keep two
    // cores busy where one left them four-fifths idle; more would starve each other's boot.
    fileParallelism: true,
    maxWorkers: 2,
  },
});
