import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The same compile-time build settings as build.mjs gives the page.
const buildSettings = JSON.parse(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'shared', 'build.json'), 'utf8'),
) as Record<string, unknown>;
const define = Object.fromEntries(
  Object.entries(buildSettings).map(([key, value]) => [`__QOR_BUILD__.${key}`, JSON.stringify(value)]),
);

export default defineConfig({
  define,
  // As in build.mjs: an imported drawing is its SVG text.
  plugins: [
    {
      name: 'drawing-text',
      enforce: 'pre',
      load(id) {
        if (!id.endsWith('.svg')) return null;
        return `export default ${JSON.stringify(readFileSync(id, 'utf8'))};`;
      },
    },
  ],
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    globals: true,
    environment: 'happy-dom',
    include: ['client/**/*.test.ts', 'model/**/*.test.ts', 'views/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
  },
});
