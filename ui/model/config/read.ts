// Checks the shape of the preview and configuration answers before anything draws them: a malformed
// answer becomes a ProtocolMismatch, which the views show as a failure with a retry.
import { ProtocolMismatch } from '../../client/errors';
import type { ConfigReport, Preview } from '../records';

type Check = (value: unknown, path: string) => void;

function fail(path: string, what: string): never {
  throw new ProtocolMismatch(`${path} ${what}`);
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

const text: Check = (value, path) => {
  if (typeof value !== 'string') fail(path, 'is not text');
};
const flag: Check = (value, path) => {
  if (typeof value !== 'boolean') fail(path, 'is not true or false');
};
const orNull =
  (check: Check): Check =>
  (value, path) => {
    if (value !== null) check(value, path);
  };
const optional =
  (check: Check): Check =>
  (value, path) => {
    if (value !== undefined) check(value, path);
  };
const list =
  (check: Check): Check =>
  (value, path) => {
    if (!Array.isArray(value)) fail(path, 'is not a list');
    value.forEach((entry, index) => check(entry, `${path}[${index}]`));
  };
const object =
  (shape: Record<string, Check>): Check =>
  (value, path) => {
    if (!isObject(value)) fail(path, 'is not an object');
    for (const [key, check] of Object.entries(shape)) {
      if (!(key in value) && !isOptional(check)) fail(`${path}.${key}`, 'is missing');
      check(value[key], `${path}.${key}`);
    }
  };

const optionalChecks = new WeakSet<Check>();
function isOptional(check: Check): boolean {
  return optionalChecks.has(check);
}
function maybe(check: Check): Check {
  const wrapped = optional(check);
  optionalChecks.add(wrapped);
  return wrapped;
}

const purpose = object({ text });
const reason = orNull(object({ text }));
const row = object({ key: text, value: text, group: text, purpose });
const ownedFile = object({ path: text, exists: maybe(flag), group: maybe(text), purpose });

const previewShape = object({ file: text, exists: flag, writes: list(row), replaces: list(row), ownedFiles: list(ownedFile) });

const item = object({
  key: text,
  value: text,
  current: maybe(orNull(text)),
  group: text,
  purpose,
  state: maybe((value, path) => {
    if (value !== 'edited' && value !== 'missing' && value !== 'unknown') fail(path, 'is not a known item state');
  }),
  onDisconnect: maybe(text),
});
const option = object({ value: text, label: text, supported: flag, reason, note: orNull(text), risk: text });
const field = object({
  key: text,
  label: text,
  description: text,
  value: text,
  resolved: orNull(text),
  applies: (value, path) => {
    if (value !== 'immediate' && value !== 'new-session' && value !== 'no-restart' && value !== 'restart') fail(path, 'is not a known time of effect');
  },
  editable: flag,
  reason,
  options: list(option),
});
const reportShape = object({
  file: text,
  state: text,
  items: list(item),
  ownedFiles: list(ownedFile),
  kept: list(text),
  backup: orNull(text),
  // Any value: only whether it is null matters.
  outdated: () => undefined,
  changes: list(object({ key: text, written: orNull(text), wanted: orNull(text) })),
  models: orNull(object({ added: list(text), removed: list(text) })),
  fields: list(field),
});

export function readPreview(value: unknown): Preview {
  previewShape(value, 'preview');
  return value as Preview;
}

export function readConfigReport(value: unknown): ConfigReport {
  reportShape(value, 'config');
  return value as ConfigReport;
}
