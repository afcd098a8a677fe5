// Unit tests: *.test.ts(x) beside the modules, in plain node unless a file asks for jsdom.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
    environment: 'node',
  },
});
