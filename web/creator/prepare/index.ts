// Preparation of the files an author or administrator uploads: which files
// are audio, their titles and types, WAV re-encoding, retried steps and
// WebP covers.
export { KNOWN_AUDIO_EXTENSIONS, KNOWN_AUDIO_EXTENSION_SUFFIX, isAudioCandidate, hasAudioSignature, filterAudioFiles } from './audioFiles'
export { collectDroppedFiles } from './droppedFiles'
export { titleFromFileName, guessSampleType, type SampleType } from './sampleNames'
export { encodeWav16, reencodeWavTo44100, reencodeToWav, wavFileName, type DecodedAudio, type DecodingContext } from './wav'
export { UPLOAD_ATTEMPTS, withRetries } from './retries'
export { convertImageToWebp, fitCoverSize, isWebp } from './webp'
export { default as FileDropZone } from './FileDropZone.vue'
