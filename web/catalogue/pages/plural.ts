// Russian count words, chosen by the whole number: 1, 2 to 4, any other.
export function pluralForm(count: number, one: string, few: string, many: string): string {
  if (count === 1) return one
  if (count >= 2 && count <= 4) return few
  return many
}

export const packWord = (count: number) => pluralForm(count, 'пак', 'пака', 'паков')
