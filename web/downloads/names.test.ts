import { describe, expect, it } from 'vitest'
import type { SampleRecord } from '@/core/api/types'
import { dragFileName, packFolderName, queueEntryFor } from './names'
import { chooseFileName, indexNameClaims } from './queue'

describe('packFolderName', () => {
  it.each([
    ['Drums/Vol: 2?', 'Drums_Vol_ 2_'],
    ['a\\b*c"d<e>f|g', 'a_b_c_d_e_f_g'],
    ['  Pads  ', 'Pads'],
    ['   ', 'lirvat-pack'],
    ['', 'lirvat-pack'],
    ['.', 'lirvat-pack'],
    [' .. ', 'lirvat-pack'],
    ['../..', '.._..'],
    ['...', '...'],
    ['LIRVAT', 'LIRVAT'],
  ])('%j gives %j', (title, folder) => {
    expect(packFolderName(title)).toBe(folder)
  })
})

function sample(extra: Partial<SampleRecord>): SampleRecord {
  return { id: 's1', title: 'Kick', file_path: 'x/take.wav', stream_url: '', duration_seconds: 1, sample_type: 'one_shot', is_favorite: false, processing_status: 'ready', ...extra } as SampleRecord
}

describe('queue entry of the download action', () => {
  it.each([
    ['Loop: 120/4', 'packs/p/take.mp3', 'Loop_ 120_4.mp3'],
    ['  Kick  ', 'a/b/c.FLAC', 'Kick.FLAC'],
    ['Kick', null, 'Kick.wav'],
    ['Kick', 'dir.v2/noext', 'Kick.wav'],
    ['Kick', 'archive.tar.gz', 'Kick.gz'],
    ['Kick', 'ext.', 'Kick.'],
  ])('title %j and file_path %j give %j', (title, file_path, filename) => {
    expect(queueEntryFor(sample({ title, file_path: file_path as string })).filename).toBe(filename)
  })

  it('names the pack and the item', () => {
    expect(queueEntryFor(sample({ title: 'A/B', sample_pack: { id: 'p7', title: 'Pads' } }))).toEqual({
      id: 'p7-s1',
      sampleId: 's1',
      packId: 'p7',
      packTitle: 'Pads',
      title: 'A/B',
      filename: 'A_B.wav',
    })
  })

  it('falls back to "unknown" and "LIRVAT" without a pack', () => {
    expect(queueEntryFor(sample({ sample_pack: null }))).toMatchObject({ id: 'unknown-s1', packId: 'unknown', packTitle: 'LIRVAT' })
  })
})

describe('dragFileName', () => {
  it.each([
    [{ filename: 'orig name.aif', title: 'x' }, 'orig name.aif'],
    [{ filename: null, title: ' Bass: low ' }, ' Bass_ low .wav'],
    [{ filename: '', title: 'a|b' }, 'a_b.wav'],
  ])('%j gives %j', (fields, expected) => {
    expect(dragFileName(fields)).toBe(expected)
  })
})

describe('chooseFileName', () => {
  const folder = '/dl/Pack'
  it.each([
    ['free name', [], 'Kick.wav', 'Kick.wav'],
    ['taken by another sample', [{ sampleId: 'b', path: '/dl/Pack/Kick.wav' }], 'Kick.wav', 'Kick (2).wav'],
    ['taken in another case', [{ sampleId: 'b', path: '/dl/Pack/KICK.wav' }], 'Kick.wav', 'Kick (2).wav'],
    [
      'taken twice',
      [
        { sampleId: 'b', path: '/dl/Pack/Kick.wav' },
        { sampleId: 'c', path: '/dl//Pack/Kick (2).wav' },
      ],
      'Kick.wav',
      'Kick (3).wav',
    ],
    ['same name in another folder', [{ sampleId: 'b', path: '/dl/Other/Kick.wav' }], 'Kick.wav', 'Kick.wav'],
    ['own earlier file', [{ sampleId: 'a', path: '/dl/Pack/Kick (2).wav' }, { sampleId: 'b', path: '/dl/Pack/Kick.wav' }], 'Kick.wav', 'Kick (2).wav'],
    ['name made safe as the host does', [{ sampleId: 'b', path: '/dl/Pack/a_b.wav' }], ' a:b.wav ', 'a_b (2).wav'],
    ['name without extension', [{ sampleId: 'b', path: '/dl/Pack/Kick' }], 'Kick', 'Kick (2)'],
  ])('%s', (_name, claims, filename, expected) => {
    expect(chooseFileName(folder, 'a', filename, indexNameClaims(claims))).toBe(expected)
  })
})
