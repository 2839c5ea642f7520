// Run-time shape checks of the tool's records, driven by the shared records schema: a missing or
// mistyped member becomes one clear sentence instead of a TypeError somewhere in a view. Records
// stay open (more members are fine); only what the schema names is checked.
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

const resolved = new Map<string, Schema>();

function resolve(ref: string): Schema {
  let schema = resolved.get(ref);
  if (schema) return schema;
  const name = ref.replace(/^#\/\$defs\//, '');
  schema = defs[name];
  if (!schema) throw new Error(`records schema has no ${name}`);
  resolved.set(ref, schema);
  return schema;
}

function show(value: unknown): string {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 40 ? `${text.slice(0, 40)}…` : text;
}

// Where a value sits, spelled out only when something there is wrong: an overview of hundreds of
// agents is checked on every answer, and building a text for each member of each record would
// cost more than the checks themselves.
type Path = string | { readonly up: Path; readonly member: string | number };

function spell(path: Path): string {
  if (typeof path === 'string') return path;
  const up = spell(path.up);
  return typeof path.member === 'number' ? `${up}[${path.member}]` : `${up}.${path.member}`;
}

const MAX_DEPTH = 64;

// What a check returns for a misfit when nobody will read why: trying the forms of a nullable
// member must not spell out a text for each form that does not fit.
const MISFIT = 'misfit';

/**
 * The first place where `value` does not fit `schema`, as a short text (or just `MISFIT` when
 * `explain` is off); null when it fits.
 */
function problem(value: unknown, schema: Schema, path: Path, depth: number, explain = true): string | null {
  if (depth > MAX_DEPTH) return explain ? `${spell(path)}: nested too deeply` : MISFIT;
  if (typeof schema.$ref === 'string') return problem(value, resolve(schema.$ref), path, depth + 1, explain);
  const forms = (schema.anyOf ?? schema.oneOf) as readonly Schema[] | undefined;
  if (forms) {
    if (forms.some((form) => problem(value, form, path, depth + 1, false) === null)) return null;
    if (!explain) return MISFIT;
    const misses = forms.map((form) => problem(value, form, path, depth + 1) ?? '');
    // One form only the value's type could be meant for gives the most useful text.
    const at = spell(path);
    return misses.find((miss) => !miss.startsWith(`${at}: expected `)) ?? `${at}: unexpected ${typeOf(value)}`;
  }
  if (schema.type !== undefined) {
    const types = Array.isArray(schema.type) ? (schema.type as string[]) : [schema.type as string];
    if (!types.some((type) => hasType(value, type))) return explain ? `${spell(path)}: expected ${types.join(' or ')}, got ${typeOf(value)}` : MISFIT;
  }
  if ('const' in schema && value !== schema.const) return explain ? `${spell(path)}: expected ${show(schema.const)}, got ${show(value)}` : MISFIT;
  if (Array.isArray(schema.enum) && !schema.enum.includes(value)) return explain ? `${spell(path)}: unknown value ${show(value)}` : MISFIT;
  if (Array.isArray(value) && isObject(schema.items)) {
    for (let i = 0; i < value.length; i += 1) {
      const miss = problem(value[i], schema.items, { up: path, member: i }, depth + 1, explain);
      if (miss) return miss;
    }
  }
  if (isObject(value)) {
    for (const name of (schema.required as readonly string[] | undefined) ?? []) {
      if (!(name in value)) return explain ? `${spell(path)}.${name}: missing` : MISFIT;
    }
    const properties = schema.properties as Record<string, Schema> | undefined;
    for (const name in properties) {
      if (!(name in value)) continue;
      const miss = problem(value[name], properties[name] as Schema, { up: path, member: name }, depth + 1, explain);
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

/** Checks a record against one named definition (such as "Overview"); null when it fits. */
export function recordProblem(name: string, data: unknown): string | null {
  return problem(data, { $ref: `#/$defs/${name}` }, name, 0);
}
