import { defineConfig, mergeConfig } from 'vitest/config'
import base from './vite.config.ts'

// Browser tests: real Chromium (Debian's) driven by playwright-core against
// the built interface and the local service stand-in. The unit-test
// settings are left out: mergeConfig would add their file lists to these.
const { test: _unitTests, ...shared } = base as typeof base & { test?: unknown }

export default mergeConfig(
  shared,
  defineConfig({
    test: {
      environment: 'node',
      passWithNoTests: true,
      include: ['e2e/**/*.e2e.ts'],
      exclude: ['node_modules/**'],
      globalSetup: ['e2e/support/global-setup.ts'],
      testTimeout: 60_000,
      hookTimeout: 120_000,
      fileParallelism: false,
    },
  }),
)
