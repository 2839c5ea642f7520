import { translate } from '../catalog';
import { canConfirmPick, familyName, familyOf, groupByFamily, pickerModels, shortenFamily } from './families';

describe('families', () => {
  it.each([
    ['claude-sonnet-4-5', 'claude'],
    ['GPT-4.1', 'gpt'],
    ['gpt-5-codex', 'gpt'],
    ['gpt4o-legacy', 'other'],
    ['Gemini-2.5-pro', 'gemini'],
    ['deepseek-chat', 'deepseek'],
    ['deepseek', 'other'],
    ['my-claude-tune', 'other'],
  ])('%s belongs to %s', (model, family) => {
    expect(familyOf(model)).toBe(family);
  });

  it('names the families, the last one from the catalog', () => {
    expect(['claude', 'gpt', 'gemini', 'deepseek'].map((f) => familyName(f as never))).toEqual(['Claude', 'GPT', 'Gemini', 'DeepSeek']);
    expect(familyName('other')).toBe(translate('models.family.other'));
  });
});

describe('filtering', () => {
  const list = ['kimi-k2', 'gpt-5', 'claude-opus-4-1', 'gpt4o-legacy', 'GPT-4.1', 'claude-sonnet-4-5', 'claude-sonnet-4-5'];

  it('groups in family order, keeping list order and duplicates inside a family', () => {
    expect(groupByFamily(list).map((g) => [g.family, g.models])).toEqual([
      ['claude', ['claude-opus-4-1', 'claude-sonnet-4-5', 'claude-sonnet-4-5']],
      ['gpt', ['gpt-5', 'GPT-4.1']],
      ['other', ['kimi-k2', 'gpt4o-legacy']],
    ]);
  });

  it('keeps the models containing the trimmed, lower-cased query and drops emptied families', () => {
    expect(groupByFamily(list, '  GPT ').map((g) => [g.family, g.models])).toEqual([
      ['gpt', ['gpt-5', 'GPT-4.1']],
      ['other', ['gpt4o-legacy']],
    ]);
    expect(groupByFamily(list, '   ')).toEqual(groupByFamily(list));
    expect(groupByFamily(list, 'nothing-like-it')).toEqual([]);
  });
});

describe('shortening', () => {
  const ten = Array.from({ length: 10 }, (_, i) => `claude-${i + 1}`);

  it('shows six of ten, plus a later model that has been tested', () => {
    expect(shortenFamily(ten, false, () => false)).toEqual({ shown: ten.slice(0, 6), hidden: 4 });
    const tested = shortenFamily(ten, false, (m) => m === 'claude-7');
    expect(tested).toEqual({ shown: [...ten.slice(0, 6), 'claude-7'], hidden: 3 });
  });

  it('shows everything once expanded, and six or fewer need no button', () => {
    expect(shortenFamily(ten, true, () => false)).toEqual({ shown: ten, hidden: 0 });
    expect(shortenFamily(ten.slice(0, 6), false, () => false).hidden).toBe(0);
  });
});

describe('the picker list', () => {
  it('lists each id once, filtered and in family order', () => {
    expect(pickerModels(['gpt-5', 'claude-opus-4-1', 'gpt-5', 'kimi-k2', 'claude-opus-4-1'], '')).toEqual(['claude-opus-4-1', 'gpt-5', 'kimi-k2']);
    expect(pickerModels(['gpt-5', 'claude-opus-4-1'], 'opus')).toEqual(['claude-opus-4-1']);
  });

  it.each([
    ['nothing chosen', null, ['a', 'b'], 'a', false],
    ['the current model', 'a', ['a', 'b'], 'a', false],
    ['another shown model', 'b', ['a', 'b'], 'a', true],
    ['a model filtered out', 'b', ['a'], 'a', false],
    ['any model when none is current', 'a', ['a'], null, true],
  ] as const)('%s', (_name, selected, shown, current, expected) => {
    expect(canConfirmPick(selected, shown, current)).toBe(expected);
  });
});
