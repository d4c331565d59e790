// Small audio files made by the tests themselves.

/** A PCM WAV of `frames` frames of a 440 Hz tone at half scale. */
export function makeWav({ rate, bits, channels = 2, frames }: { rate: number; bits: 16 | 24; channels?: number; frames: number }): Buffer {
  const width = bits / 8
  const data = Buffer.alloc(frames * channels * width)
  for (let f = 0; f < frames; f++) {
    const value = Math.round(Math.sin((2 * Math.PI * 440 * f) / rate) * 0.5 * (2 ** (bits - 1) - 1))
    for (let c = 0; c < channels; c++) data.writeIntLE(value, (f * channels + c) * width, width)
  }
  const header = Buffer.alloc(44)
  header.write('RIFF', 0, 'latin1')
  header.writeUInt32LE(36 + data.length, 4)
  header.write('WAVEfmt ', 8, 'latin1')
  header.writeUInt32LE(16, 16)
  header.writeUInt16LE(1, 20)
  header.writeUInt16LE(channels, 22)
  header.writeUInt32LE(rate, 24)
  header.writeUInt32LE(rate * channels * width, 28)
  header.writeUInt16LE(channels * width, 32)
  header.writeUInt16LE(bits, 34)
  header.write('data', 36, 'latin1')
  header.writeUInt32LE(data.length, 40)
  return Buffer.concat([header, data])
}

/** The fields of a WAV file's canonical 44-byte header. */
export function wavHeader(bytes: Buffer) {
  return {
    riff: bytes.toString('latin1', 0, 4),
    riffSize: bytes.readUInt32LE(4),
    wave: bytes.toString('latin1', 8, 16),
    format: bytes.readUInt16LE(20),
    channels: bytes.readUInt16LE(22),
    rate: bytes.readUInt32LE(24),
    bits: bytes.readUInt16LE(34),
    dataTag: bytes.toString('latin1', 36, 40),
    dataSize: bytes.readUInt32LE(40),
  }
}
