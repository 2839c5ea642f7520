// Writes the run-time shape checks of the records as plain code, one function per definition, by the
// same rules as the schema reader in client/shapes.ts. Read from the schema, a check runs one generic
// closure for every member of every record, which the engine cannot specialise; written out, each
// member is a named property test. The schema reader still explains a misfit.

const MAX_DEPTH = 64;

const isObjectTest = (v) => `isObject(${v})`;

function typeTest(type, v) {
  switch (type) {
    case 'string':
    case 'boolean':
    case 'number':
      return `typeof ${v} === '${type}'`;
    case 'integer':
      return `Number.isInteger(${v})`;
    case 'null':
      return `${v} === null`;
    case 'array':
      return `Array.isArray(${v})`;
    case 'object':
      return isObjectTest(v);
    default:
      // The reader's `hasType` accepts no other name.
      return 'false';
  }
}

function literal(value) {
  return JSON.stringify(value);
}

/** The schema's definitions as a TypeScript module exporting `defChecks`, keyed by definition name. */
export function checksModule(defs) {
  const names = Object.keys(defs);
  const defName = new Map(names.map((name, i) => [name, `d${i}`]));
  const functions = [];
  const written = new Map();

  function refTarget(ref) {
    const name = ref.replace(/^#\/\$defs\//, '');
    const fn = defName.get(name);
    if (!fn) throw new Error(`records schema has no ${name}`);
    return fn;
  }

  const formsOf = (schema) => schema.anyOf ?? schema.oneOf;
  const typesOf = (schema) => (schema.type === undefined ? [] : Array.isArray(schema.type) ? schema.type : [schema.type]);
  const isLeaf = (schema) =>
    ['$ref', 'anyOf', 'oneOf', 'items', 'properties', 'required', 'const', 'enum'].every((key) => !(key in schema)) &&
    typesOf(schema).length <= 2;

  // Small schemas are written where they are used, as one expression of the value `v` at depth `d`.
  function inline(schema) {
    if (typeof schema.$ref === 'string') return true;
    const forms = formsOf(schema);
    if (forms) return forms.length <= 3 && forms.every((form) => typeof form.$ref === 'string' || isLeaf(form));
    return isLeaf(schema);
  }

  function exprOf(schema, v, d) {
    if (typeof schema.$ref === 'string') return `(${d} <= ${MAX_DEPTH} && ${refTarget(schema.$ref)}(${v}, ${d} + 1))`;
    const forms = formsOf(schema);
    if (forms) return `(${d} <= ${MAX_DEPTH} && (${forms.map((form) => checkOf(form, v, `${d} + 1`)).join(' || ') || 'false'}))`;
    const types = typesOf(schema);
    return `(${d} <= ${MAX_DEPTH}${types.length > 0 ? ` && (${types.map((type) => typeTest(type, v)).join(' || ')})` : ''})`;
  }

  // A check of `value` at `depth`: an expression for a small schema, a call of its function otherwise.
  function checkOf(schema, v, d) {
    return inline(schema) ? exprOf(schema, v, d) : `${fnOf(schema)}(${v}, ${d})`;
  }

  // The name of a function `(v, d) => boolean` checking `schema`; equal schemas share one.
  function fnOf(schema, name) {
    const key = name ?? JSON.stringify(schema);
    const known = written.get(key);
    if (known) return known;
    const fn = name ?? `s${written.size}`;
    written.set(key, fn);
    const body = [];
    if (typeof schema.$ref === 'string' || formsOf(schema) || isLeaf(schema)) {
      body.push(`return ${exprOf(schema, 'v', 'd')};`);
    } else {
      body.push(`if (d > ${MAX_DEPTH}) return false;`);
      const types = typesOf(schema);
      if (types.length > 0) body.push(`if (!(${types.map((type) => typeTest(type, 'v')).join(' || ')})) return false;`);
      if ('const' in schema) {
        // The reader compares by identity: an object constant never matches a parsed value.
        const constant = schema.const;
        body.push(constant !== null && typeof constant === 'object' ? 'return false;' : `if (v !== ${literal(constant)}) return false;`);
      }
      if (Array.isArray(schema.enum)) {
        // Likewise an object in the list never matches.
        const allowed = schema.enum.filter((item) => item === null || typeof item !== 'object');
        body.push(`if (!(${allowed.map((item) => `v === ${literal(item)}`).join(' || ') || 'false'})) return false;`);
      }
      if (schema.items !== null && typeof schema.items === 'object' && !Array.isArray(schema.items)) {
        body.push(`if (Array.isArray(v)) for (let i = 0; i < v.length; i += 1) if (!${checkOf(schema.items, 'v[i]', 'd + 1')}) return false;`);
      }
      const required = schema.required ?? [];
      const properties = Object.entries(schema.properties ?? {});
      if (required.length > 0 || properties.length > 0) {
        const members = [];
        if (required.length > 0) members.push(`if (!(${required.map((key) => `${literal(key)} in o`).join(' && ')})) return false;`);
        for (const [key, sub] of properties) {
          // A required member is known to be there by now.
          const present = required.includes(key) ? '' : `${literal(key)} in o && `;
          members.push(`if (${present}!${checkOf(sub, `o[${literal(key)}]`, 'd + 1')}) return false;`);
        }
        const known = types.length === 1 && types[0] === 'object';
        body.push(...(known ? [] : [`if (${isObjectTest('v')}) {`]), `const o = v as Record<string, unknown>;`, ...members, ...(known ? [] : ['}']));
      }
      body.push('return true;');
    }
    functions.push(`function ${fn}(v: unknown, d: number): boolean {\n${body.map((line) => `  ${line}`).join('\n')}\n}`);
    return fn;
  }

  for (const name of names) fnOf(defs[name], defName.get(name));

  return [
    '/* Generated by scripts/gen-records.mjs from shared/records.schema.json; do not edit. */',
    'function isObject(v: unknown): boolean {\n  return typeof v === \'object\' && v !== null && !Array.isArray(v);\n}',
    ...functions,
    `export const defChecks: Readonly<Record<string, (v: unknown, d: number) => boolean>> = {\n${names
      .map((name) => `  ${literal(name)}: ${defName.get(name)},`)
      .join('\n')}\n};`,
    '',
  ].join('\n\n');
}
