// Run-time shape checks of the tool's records, driven by the shared records schema: a missing or
// mistyped member becomes one clear sentence instead of a TypeError somewhere in a view. Records
// stay open (more members are fine); only what the schema names is checked. A fitting answer is
// checked by code written out from the schema at build time; the schema itself is read to say
// where one does not fit.
import { defChecks } from '../gen/checks';
import shapes from '../gen/shapes.json';

type Schema = { readonly [key: string]: unknown };

const defs = shapes.defs as unknown as Record<string, Schema>;
const commands = shapes.commands as Record<string, string>;
const progress = shapes.progress as Record<string, string>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function typeOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  if (typeof value === 'number') return Number.isInteger(value) ? 'integer' : 'number';
  return typeof value;
}

function hasType(value: unknown, type: string): boolean {
  const actual = typeOf(value);
  return actual === type || (type === 'number' && actual === 'integer');
}

const defOf = (ref: string): string => ref.replace(/^#\/\$defs\//, '');

function resolve(ref: string): Schema {
  const name = defOf(ref);
  const schema = defs[name];
  if (!schema) throw new Error(`records schema has no ${name}`);
  return schema;
}

function show(value: unknown): string {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 40 ? `${text.slice(0, 40)}…` : text;
}

const MAX_DEPTH = 64;

type Check = (value: unknown, depth: number) => boolean;

/** `hasType` for one of several types, as one test. */
function typeCheck(types: readonly string[]): (value: unknown) => boolean {
  const one = types.map((type): ((value: unknown) => boolean) => {
    switch (type) {
      case 'string':
        return (value) => typeof value === 'string';
      case 'null':
        return (value) => value === null;
      case 'boolean':
        return (value) => typeof value === 'boolean';
      case 'number':
        return (value) => typeof value === 'number';
      case 'array':
        return Array.isArray;
      case 'object':
        return isObject;
      default:
        return (value) => hasType(value, type);
    }
  });
  if (one.length === 1) return one[0]!;
  if (one.length === 2) {
    const [a, b] = one as [(value: unknown) => boolean, (value: unknown) => boolean];
    return (value) => a(value) || b(value);
  }
  return (value) => {
    for (let i = 0; i < one.length; i += 1) if (one[i]!(value)) return true;
    return false;
  };
}

const checks = new WeakMap<Schema, Check>();

/**
 * Whether `value` fits `schema`, by the same rules as `problem` but without building any text, so
 * a large answer that fits costs one walk. Each schema becomes one check, made on first use.
 */
function checkOf(schema: Schema): Check {
  let check = checks.get(schema);
  if (check) return check;
  check = compile(schema);
  checks.set(schema, check);
  return check;
}

function compile(schema: Schema): Check {
  if (typeof schema.$ref === 'string') {
    const ref = schema.$ref;
    // Resolved on first use: definitions may refer to each other.
    let target: Check | undefined;
    return (value, depth) => depth <= MAX_DEPTH && (target ??= checkOf(resolve(ref)))(value, depth + 1);
  }
  const forms = (schema.anyOf ?? schema.oneOf) as readonly Schema[] | undefined;
  if (forms) {
    const formChecks = forms.map(checkOf);
    // A loop rather than `some`: no closure per value of a long list.
    return (value, depth) => {
      if (depth > MAX_DEPTH) return false;
      for (let i = 0; i < formChecks.length; i += 1) if (formChecks[i]!(value, depth + 1)) return true;
      return false;
    };
  }
  const types = schema.type === undefined ? null : typeCheck(Array.isArray(schema.type) ? (schema.type as string[]) : [schema.type as string]);
  const hasConst = 'const' in schema;
  const constant = schema.const;
  const allowed = Array.isArray(schema.enum) ? (schema.enum as unknown[]) : null;
  const items = isObject(schema.items) ? checkOf(schema.items) : null;
  const required = (schema.required as readonly string[] | undefined) ?? [];
  const entries = Object.entries((schema.properties ?? {}) as Record<string, Schema>);
  const names = entries.map(([name]) => name);
  const subs = entries.map(([, sub]) => checkOf(sub));
  return (value, depth) => {
    if (depth > MAX_DEPTH) return false;
    if (types && !types(value)) return false;
    if (hasConst && value !== constant) return false;
    if (allowed && !allowed.includes(value)) return false;
    if (items && Array.isArray(value)) {
      for (let i = 0; i < value.length; i += 1) if (!items(value[i], depth + 1)) return false;
    }
    if (isObject(value)) {
      // Index loops: this runs for every record of an answer, mostly before the engine optimises it.
      for (let i = 0; i < required.length; i += 1) if (!(required[i]! in value)) return false;
      for (let i = 0; i < names.length; i += 1) {
        const name = names[i]!;
        if (name in value && !subs[i]!(value[name], depth + 1)) return false;
      }
    }
    return true;
  };
}

/** Whether `value` fits `schema`: by the written-out check of a definition, by reading the schema otherwise. */
function fits(value: unknown, schema: Schema, depth: number): boolean {
  const written = typeof schema.$ref === 'string' ? defChecks[defOf(schema.$ref)] : undefined;
  return written ? depth <= MAX_DEPTH && written(value, depth + 1) : checkOf(schema)(value, depth);
}

/** The first place where `value` does not fit `schema`, as a short text; null when it fits. */
function problem(value: unknown, schema: Schema, path: string, depth: number): string | null {
  if (fits(value, schema, depth)) return null;
  return explain(value, schema, path, depth);
}

/** The text of `problem`, for a value known not to fit. */
function explain(value: unknown, schema: Schema, path: string, depth: number): string | null {
  if (depth > MAX_DEPTH) return `${path}: nested too deeply`;
  if (typeof schema.$ref === 'string') return problem(value, resolve(schema.$ref), path, depth + 1);
  const forms = (schema.anyOf ?? schema.oneOf) as readonly Schema[] | undefined;
  if (forms) {
    const misses = forms.map((form) => problem(value, form, path, depth + 1));
    if (misses.some((miss) => miss === null)) return null;
    // One form only the value's type could be meant for gives the most useful text.
    return misses.find((miss) => miss !== null && !miss.startsWith(`${path}: expected `)) ?? `${path}: unexpected ${typeOf(value)}`;
  }
  if (schema.type !== undefined) {
    const types = Array.isArray(schema.type) ? (schema.type as string[]) : [schema.type as string];
    if (!types.some((type) => hasType(value, type))) return `${path}: expected ${types.join(' or ')}, got ${typeOf(value)}`;
  }
  if ('const' in schema && value !== schema.const) return `${path}: expected ${show(schema.const)}, got ${show(value)}`;
  if (Array.isArray(schema.enum) && !schema.enum.includes(value)) return `${path}: unknown value ${show(value)}`;
  if (Array.isArray(value) && isObject(schema.items)) {
    for (let i = 0; i < value.length; i += 1) {
      const miss = problem(value[i], schema.items, `${path}[${i}]`, depth + 1);
      if (miss) return miss;
    }
  }
  if (isObject(value)) {
    for (const name of (schema.required as readonly string[] | undefined) ?? []) {
      if (!(name in value)) return `${path}.${name}: missing`;
    }
    const properties = (schema.properties ?? {}) as Record<string, Schema>;
    for (const [name, sub] of Object.entries(properties)) {
      if (!(name in value)) continue;
      const miss = problem(value[name], sub, `${path}.${name}`, depth + 1);
      if (miss) return miss;
    }
  }
  return null;
}

/** The record a command's final envelope holds, named by its first two arguments as the host does. */
function commandOf(args: readonly string[]): string {
  const first = args[0] ?? '';
  const second = args[1];
  const sub = second !== undefined && second !== '' && !second.startsWith('-') ? second : '';
  return sub ? `${first} ${sub}` : first;
}

function check(table: Record<string, string>, args: readonly string[], data: unknown, what: string): string | null {
  const command = commandOf(args);
  const ref = table[command];
  if (ref === undefined) return null;
  const miss = problem(data, { $ref: ref }, what, 0);
  return miss && `${command}: ${miss}`;
}

/** Why the data of `args`' answer does not have its record's shape, or null when it has. */
export function answerProblem(args: readonly string[], data: unknown): string | null {
  return check(commands, args, data, 'data');
}

/** The same for one progress record of a streaming command. */
export function progressProblem(args: readonly string[], data: unknown): string | null {
  return check(progress, args, data, 'event');
}

/** Whether a record fits one named definition, by its written-out check or by reading the schema. */
export function recordFits(name: string, value: unknown, by: 'written' | 'read' = 'written'): boolean {
  const schema = { $ref: `#/$defs/${name}` };
  return by === 'written' ? fits(value, schema, 0) : checkOf(schema)(value, 0);
}

/** Checks a record against one named definition (such as "Overview"); null when it fits. */
export function recordProblem(name: string, data: unknown): string | null {
  return problem(data, { $ref: `#/$defs/${name}` }, name, 0);
}
