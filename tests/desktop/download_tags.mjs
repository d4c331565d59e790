// Reading back the title, artist and comment tags of a saved file, with no
// library: ID3v2 frames of MP3, the LIST/INFO chunk of WAV, and the Vorbis
// comments of FLAC through metaflac.
import { execFile } from 'node:child_process'
import { readFile } from 'node:fs/promises'
import { promisify } from 'node:util'

const run = promisify(execFile)

function syncsafe(bytes, at) {
  return (bytes[at] << 21) | (bytes[at + 1] << 14) | (bytes[at + 2] << 7) | bytes[at + 3]
}

// An ID3 text: its encoding byte, then the text up to the first terminator.
function id3Text(bytes) {
  const encoding = bytes[0]
  const body = bytes.subarray(1)
  if (encoding === 0) return Buffer.from(body).toString('latin1').replace(/\0.*$/s, '')
  if (encoding === 3) return Buffer.from(body).toString('utf8').replace(/\0.*$/s, '')
  const utf16 = new TextDecoder(encoding === 2 ? 'utf-16be' : 'utf-16').decode(body)
  return utf16.replace(/\0.*$/s, '')
}

// COMM: encoding, language, a description ended by a terminator, the text.
function id3Comment(bytes) {
  const encoding = bytes[0]
  const rest = bytes.subarray(4)
  const wide = encoding === 1 || encoding === 2
  let end = 0
  while (end < rest.length && !(wide ? rest[end] === 0 && rest[end + 1] === 0 : rest[end] === 0)) end += wide ? 2 : 1
  const text = rest.subarray(end + (wide ? 2 : 1))
  return id3Text(Buffer.concat([Buffer.from([encoding]), text]))
}

export function mp3Tags(bytes) {
  if (bytes.subarray(0, 3).toString('latin1') !== 'ID3') return null
  const version = bytes[3]
  const end = 10 + syncsafe(bytes, 6)
  const frames = {}
  for (let at = 10; at + 10 <= end; ) {
    const id = bytes.subarray(at, at + 4).toString('latin1')
    if (!/^[A-Z0-9]{4}$/.test(id)) break
    const size = version === 4 ? syncsafe(bytes, at + 4) : bytes.readUInt32BE(at + 4)
    const data = bytes.subarray(at + 10, at + 10 + size)
    if (id === 'COMM') frames.COMM = id3Comment(data)
    else if (id.startsWith('T')) frames[id] = id3Text(data)
    at += 10 + size
  }
  return { version, title: frames.TIT2, artist: frames.TPE1, comment: frames.COMM }
}

export function wavTags(bytes) {
  if (bytes.subarray(0, 4).toString('latin1') !== 'RIFF' || bytes.subarray(8, 12).toString('latin1') !== 'WAVE') return null
  const info = {}
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.subarray(at, at + 4).toString('latin1')
    const size = bytes.readUInt32LE(at + 4)
    if (id === 'LIST' && bytes.subarray(at + 8, at + 12).toString('latin1') === 'INFO') {
      for (let sub = at + 12; sub + 8 <= at + 8 + size; ) {
        const subId = bytes.subarray(sub, sub + 4).toString('latin1')
        const subSize = bytes.readUInt32LE(sub + 4)
        info[subId] = bytes.subarray(sub + 8, sub + 8 + subSize).toString('utf8').replace(/\0+$/, '')
        sub += 8 + subSize + (subSize % 2)
      }
    }
    at += 8 + size + (size % 2)
  }
  return { title: info.INAM, artist: info.IART, comment: info.ICMT }
}

export async function flacTags(file) {
  const { stdout } = await run('metaflac', ['--export-tags-to=-', file])
  const fields = {}
  for (const line of stdout.split('\n')) {
    const eq = line.indexOf('=')
    if (eq > 0) fields[line.slice(0, eq).toUpperCase()] = line.slice(eq + 1)
  }
  return { title: fields.TITLE, artist: fields.ARTIST, comment: fields.COMMENT }
}

/** { title, artist, comment } of a saved file, by its extension. */
export async function readTags(file) {
  if (file.endsWith('.flac')) return flacTags(file)
  const bytes = await readFile(file)
  const tags = file.endsWith('.mp3') ? mp3Tags(bytes) : wavTags(bytes)
  return tags && { title: tags.title, artist: tags.artist, comment: tags.comment }
}
