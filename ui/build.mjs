// Builds the page into dist/: index.html, one script bundle, one style sheet, fonts and images, and
// the Chinese face's list of files as a script of its own.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = dirname(fileURLToPath(import.meta.url));
const dist = join(root, 'dist');
const watch = process.argv.includes('--watch');

rmSync(dist, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });

// Shared build settings become compile-time constants, so the page, the host and the tool agree.
const settings = JSON.parse(readFileSync(join(root, '..', 'shared', 'build.json'), 'utf8'));
const define = Object.fromEntries(
  Object.entries(settings).map(([k, v]) => [`__QOR_BUILD__.${k}`, JSON.stringify(v)]),
);

const entry = existsSync(join(root, 'views', 'main.tsx')) ? join(root, 'views', 'main.tsx') : join(root, 'assets', 'probe.ts');

// What both scripts are built with.
const common = {
  bundle: true,
  minify: !watch,
  sourcemap: false,
  target: ['chrome102'],
  format: 'iife',
  outdir: dist,
  assetNames: 'assets/[name]-[hash]',
  legalComments: 'none',
  metafile: true,
  logLevel: 'warning',
};

// Large JSON tables (the catalogs, the record shapes) go in the script as JSON text read with
// JSON.parse. The program's engine compiles the page's script on the thread that draws it (only web
// pages' scripts are compiled aside while they load), and there an object literal of a few hundred
// members is parsed as code, while a string is only scanned and JSON.parse reads it much faster.
const JSON_AS_TEXT_FROM = 10_000;
const jsonAsText = {
  name: 'json-as-text',
  setup(b) {
    b.onLoad({ filter: /\.json$/ }, (args) => {
      let text;
      try {
        text = JSON.stringify(JSON.parse(readFileSync(args.path, 'utf8')));
      } catch {
        return undefined; // esbuild's own loader says where the file is not JSON
      }
      if (text.length < JSON_AS_TEXT_FROM) return undefined;
      return { contents: `export default JSON.parse(${JSON.stringify(text)});`, loader: 'js' };
    });
  },
};

const result = await build({
  ...common,
  plugins: [jsonAsText],
  // The font faces are their own sheet, so the first paint does not wait for their rules.
  entryPoints: { app: entry, fonts: join(root, 'assets', 'fonts', 'fonts.css') },
  jsx: 'automatic',
  jsxImportSource: 'preact',
  define,
  // Drawings go in the page as text; an SVG image would cost the page a document of its own.
  loader: { '.woff2': 'file', '.woff': 'file', '.svg': 'text', '.png': 'file' },
});

// The Chinese face's list of files, read by the page after its first frame (views/chineseFaces.ts).
const chinese = await build({
  ...common,
  entryPoints: { 'chinese-faces': join(root, 'assets', 'fonts', 'chineseFaces.ts') },
  globalName: 'qorChineseFaces',
  loader: { '.woff2': 'file' },
});

// The scripts and sheets stay ASCII: one character beyond Latin-1 anywhere in a script makes the
// engine hold and scan all of it as two-byte text (esbuild escapes such characters, but not inside
// a regular expression), and the page's first paint came 10-12 ms later for one such character.
for (const name of ['app.js', 'chinese-faces.js', 'app.css', 'fonts.css']) {
  const text = readFileSync(join(dist, name), 'utf8');
  const at = text.search(/[^\x00-\x7f]/);
  if (at >= 0) {
    throw new Error(`${name} holds a character beyond ASCII (${JSON.stringify(text.slice(Math.max(0, at - 40), at + 10))}): write it as an escape, such as \\u${text.charCodeAt(at).toString(16).padStart(4, '0')}`);
  }
}

// The main window's loading screen is in index.html, drawn while app.js loads; a small script inline
// after it gives it the language, theme, platform and caption (views/shell/bootScreen.ts). The page's
// policy allows that one script by its hash.
const catalog = (name) => JSON.parse(readFileSync(join(root, 'model', 'catalog', `${name}.json`), 'utf8'));
const loadingText = (language) => {
  const base = catalog(language)['overview.loading'];
  const on = (platform) => catalog(`${platform}.${language}`)['overview.loading'] ?? base;
  return { macos: base, windows: on('windows'), linux: on('linux') };
};
const captions = { en: loadingText('en'), zh: loadingText('zh') };
const boot = await build({
  ...common,
  outdir: undefined,
  write: false,
  metafile: false,
  stdin: {
    contents: `import { prepareBootScreen } from './views/shell/bootScreen';\nprepareBootScreen(${JSON.stringify(captions)});`,
    resolveDir: root,
    loader: 'ts',
  },
});
const bootScript = boot.outputFiles[0].text.trim();
if (/<\/script|<!--/i.test(bootScript)) throw new Error('the loading screen\'s script holds text that would end it inside index.html');
const bootHash = `'sha256-${createHash('sha256').update(bootScript).digest('base64')}'`;

// The Chinese caption is drawn before the page's script declares the Chinese face, and a machine
// without a Chinese system face would draw it as boxes. The face's files that hold its characters
// are declared in the page's head for those characters alone, so they load only when that caption
// is drawn; until they have, it is not drawn at all (a few milliseconds from the program's own files).
const chineseFaces = new Function(`${readFileSync(join(dist, 'chinese-faces.js'), 'utf8')};return qorChineseFaces.faces;`)();
const captionWeight = 400;
const inRanges = (list, code) =>
  list.split(',').some((range) => {
    const [low, high = low] = range.trim().replace(/^U\+/i, '').split('-').map((hex) => parseInt(hex, 16));
    return code >= low && code <= high;
  });
const captionFiles = new Map();
for (const text of Object.values(captions.zh)) {
  for (const char of text) {
    const code = char.codePointAt(0);
    if (code < 0x80) continue;
    const index = chineseFaces.ranges.findIndex((list) => inRanges(list, code));
    if (index < 0) throw new Error(`the Chinese face has no file for ${char} of the loading caption`);
    const chars = captionFiles.get(index) ?? new Set();
    chars.add(code);
    captionFiles.set(index, chars);
  }
}
const bootFaces = [...captionFiles]
  .map(([index, chars]) => {
    const range = [...chars].sort((a, b) => a - b).map((code) => `U+${code.toString(16).toUpperCase()}`).join(',');
    return `@font-face{font-family:MiSans;font-weight:${captionWeight};font-display:block;src:url("${chineseFaces.files[captionWeight][index]}") format("woff2");unicode-range:${range}}`;
  })
  .join('');

const page = readFileSync(join(root, 'assets', 'index.html'), 'utf8');
for (const token of ['__BOOT_SCRIPT__', '__BOOT_SCRIPT_HASH__', '__BOOT_FACES__']) {
  if (page.split(token).length !== 2) throw new Error(`assets/index.html must hold ${token} once`);
}
writeFileSync(
  join(dist, 'index.html'),
  page
    .replace('__BOOT_SCRIPT_HASH__', () => bootHash)
    .replace('__BOOT_FACES__', () => bootFaces)
    .replace('__BOOT_SCRIPT__', () => bootScript),
);
if (/[^\x00-\x7f]/.test(readFileSync(join(dist, 'index.html'), 'utf8'))) throw new Error('index.html holds a character beyond ASCII');
if (existsSync(join(root, 'assets', 'static'))) cpSync(join(root, 'assets', 'static'), dist, { recursive: true });
writeFileSync(
  join(dist, 'meta.json'),
  JSON.stringify({
    inputs: { ...result.metafile.inputs, ...chinese.metafile.inputs },
    outputs: { ...result.metafile.outputs, ...chinese.metafile.outputs },
  }),
);
