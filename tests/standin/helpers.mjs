// Shared helpers for the stand-in tests: run the built binary in a throwaway tool home and
// check its answers against the shared records schema.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const Ajv = require('ajv');
const addFormats = require('ajv-formats');

export const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const bin = process.env.QOR_BIN ? resolve(process.env.QOR_BIN) : join(root, 'build/resources/qor');
export const schema = JSON.parse(readFileSync(join(root, 'shared/records.schema.json'), 'utf8'));
// The gateway's key prefix, as the build settings give it.
export const keyPrefix = JSON.parse(readFileSync(join(root, 'shared/build.json'), 'utf8')).apiKeyPrefix;

const ajv = new Ajv({ strict: false, allErrors: true });
addFormats(ajv);
ajv.addSchema(schema);

const validators = new Map();
function validatorFor(ref) {
  if (!validators.has(ref)) validators.set(ref, ajv.getSchema(schema.$id + ref));
  return validators.get(ref);
}

// Checks `data` against the record of a command ("desktop overview", "route", …) or a named
// definition ("Agent"); returns a list of problems (empty when it fits).
export function problems(nameOrCommand, data, { progress = false } = {}) {
  const table = progress ? schema['x-progress'] : schema['x-commands'];
  const ref = table[nameOrCommand] ?? `#/$defs/${nameOrCommand}`;
  const validate = validatorFor(ref);
  if (!validate) return [`no schema for ${nameOrCommand}`];
  return validate(data) ? [] : validate.errors.map((e) => `${e.instancePath || '/'} ${e.message}`);
}

// A fresh tool home per test; removed when the test ends.
export function home(t, scenario) {
  const dir = mkdtempSync(join(tmpdir(), 'qor-standin-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  if (scenario) {
    const r = run(dir, ['dev', 'scenario', scenario]);
    if (!r.envelope?.ok) throw new Error(`cannot seed ${scenario}: ${r.stdout}`);
  }
  return dir;
}

function baseEnv(dir, env) {
  const out = { ...process.env, QOR_HOME: dir, QOR_DEV_DELAY_SCALE: '0' };
  for (const k of ['QOR_LANG', 'QOR_API_KEY', 'QOR_DEV_FAULT', 'QOR_DEV_RESET', 'QOR_DEV_SCENARIO', 'QOR_DEV_LOGIN',
    'QOR_DEV_NO_NODE', 'QOR_DEV_DOWNLOAD_BREAK', 'QOR_DEV_INSTALL_EXIT']) delete out[k];
  return { ...out, ...env };
}

function parseLine(line) {
  try {
    return JSON.parse(line);
  } catch {
    return undefined;
  }
}

function outcome(stdout, stderr, status, signal) {
  const lines = stdout.split('\n');
  while (lines.length && lines[lines.length - 1].trim() === '') lines.pop();
  const last = lines.length ? lines[lines.length - 1] : '';
  return {
    code: status,
    signal,
    stdout,
    stderr,
    lines,
    envelope: parseLine(last.trim()),
    progress: lines.slice(0, -1).map(parseLine).filter((e) => e?.ok === true).map((e) => e.data),
  };
}

// Runs the tool to the end.
export function run(dir, args, { stdin, env = {}, timeout = 60000 } = {}) {
  const r = spawnSync(bin, args, { env: baseEnv(dir, env), input: stdin ?? '', encoding: 'utf8', timeout, maxBuffer: 256 << 20 });
  if (r.error) throw r.error;
  return outcome(r.stdout, r.stderr, r.status, r.signal);
}

// Runs the tool without waiting, for concurrency and timing tests.
export function start(dir, args, { stdin, env = {} } = {}) {
  const child = spawn(bin, args, { env: baseEnv(dir, env) });
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
  child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
  // A run that ignores its input may exit before the input is written.
  child.stdin.on('error', () => {});
  child.stdin.end(stdin ?? '');
  const done = new Promise((res) => child.on('close', (status, signal) => res(outcome(stdout, stderr, status, signal))));
  return { child, done, output: () => stdout };
}

// The data of a successful run; fails loudly with the envelope otherwise.
export function ok(r) {
  if (!r.envelope || r.envelope.protocol !== 11 || r.envelope.ok !== true) {
    throw new Error(`expected a successful envelope, got code ${r.code}: ${r.lines.at(-1)}\n${r.stderr}`);
  }
  return r.envelope.data;
}

export function overview(dir, env) {
  return ok(run(dir, ['desktop', 'overview'], { env }));
}

export function agent(dir, id, env) {
  return overview(dir, env).agents.find((a) => a.id === id);
}
