// Long lists are split into blocks of rows that skip style, layout and
// paint as a whole while they are off screen.
export const ROWS_PER_BLOCK = 50
export const BLOCK_SKIP = '[content-visibility:auto]'
// Blocks not drawn yet are taken as a little taller than they are, so the
// end of a list never seems nearer than it is.
export const ROW_BLOCK_GUESS = '[contain-intrinsic-size:auto_250rem]'
export const CARD_BLOCK_GUESS = '[contain-intrinsic-size:auto_550rem]'

/** The list in blocks; a block equal to the one before keeps its array. */
export function splitIntoBlocks<T>(list: readonly T[], previous: readonly T[][]): T[][] {
  const blocks: T[][] = []
  for (let i = 0, b = 0; i < list.length; i += ROWS_PER_BLOCK, b++) {
    const end = Math.min(list.length, i + ROWS_PER_BLOCK)
    const old = previous[b]
    const same = old && old.length === end - i && old.every((item, j) => item === list[i + j])
    blocks.push(same ? old : list.slice(i, end))
  }
  return blocks
}
