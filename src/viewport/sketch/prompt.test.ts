// What the prompt line says while a value box is open.
import { describe, expect, it } from 'vitest';
import { promptWithBox } from './prompt';

const SEP = '  ·  ';

describe('the prompt line with a value box open', () => {
  it.each([
    ['an unlabelled box', [{ value: '' }], 'Type the value', 'Esc cancels'],
    ['one labelled box', [{ label: 'Radius', value: '2' }], 'Type the radius', 'Esc cancels'],
    [
      'two boxes',
      [
        { label: 'Text', value: 'Tavisk' },
        { label: 'Height', value: '10' },
      ],
      'Type the text and height',
      `Tab jumps to the next box${SEP}Esc cancels`,
    ],
    [
      'four boxes',
      [
        { label: 'Count X', value: '3' },
        { label: 'Spacing X', value: '20' },
        { label: 'Count Y', value: '1' },
        { label: 'Spacing Y', value: '20' },
      ],
      'Type the count x, spacing x, count y and spacing y',
      `Tab jumps to the next box${SEP}Esc cancels`,
    ],
  ])('%s', (_, fields, step, tip) => {
    expect(promptWithBox('circle', fields, { step: 'Click the centre' })).toEqual({
      step: `${step}${SEP}Enter applies`,
      tip,
    });
  });

  it('shows the tool’s own step without a box, and nothing for the Select tool', () => {
    expect(promptWithBox('circle', null, { step: 'Click the centre' })).toEqual({ step: 'Click the centre' });
    expect(promptWithBox('select', [{ label: 'Radius', value: '2' }], { step: 'x' })).toBeNull();
  });
});
