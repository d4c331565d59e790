import { readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'
import { entryPagePlugin } from './core/build/entry-page.ts'

// Deployment settings live in one file shared with the native build.
const settingsFile =
  process.env.LIRVAT_SETTINGS_FILE ?? fileURLToPath(new URL('../configuration/settings.json', import.meta.url))
const settings = JSON.parse(readFileSync(settingsFile, 'utf8'))

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [vue(), tailwindcss(), entryPagePlugin(settings)],
  define: { __LIRVAT_SETTINGS__: JSON.stringify(settings) },
  resolve: { alias: { '@': fileURLToPath(new URL('.', import.meta.url)) } },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    rolldownOptions: {
      // Our index.ts files only gather exports, so a module that takes one
      // name from an area's index pulls in that name alone, not the whole
      // area: the first page then loads only the shell and the home page.
      treeshake: {
        moduleSideEffects: [{ test: /^(?!.*[\\/]node_modules[\\/]).*[\\/]index\.ts$/, sideEffects: false }],
      },
      output: {
        // The chart library alone is over the chunk size limit: its two
        // packages load as two chunks, with the statistics page only. Naming
        // groups turns off the merging of what the entry imports into the
        // entry's chunk; the last group keeps it there, in one file.
        codeSplitting: {
          groups: [
            { name: 'zrender', test: /[\\/]node_modules[\\/]zrender[\\/]/, priority: 2 },
            { name: 'echarts', test: /[\\/]node_modules[\\/]echarts[\\/]/, priority: 1 },
            { name: 'index', tags: ['$initial'] },
          ],
        },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    passWithNoTests: true,
    // Route components load on first use; on a busy machine that alone can pass the default 5 s.
    testTimeout: 15000,
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'e2e/**'],
  },
})
