// A sample's title from a picked file's name, without the tags of Telegram
// channels that file names often carry (a deployment setting).
import { settings } from '@/core/settings'
import { KNOWN_AUDIO_EXTENSION_SUFFIX } from '@/creator/prepare'

const literally = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

/** "Dark Kick @chan 01.wav" → "Dark_Kick_01"; nothing left gives "sample". */
export function cleanSampleTitle(name: string, channelTags: readonly string[] = settings.channelTagsRemoved): string {
  let title = name.replace(KNOWN_AUDIO_EXTENSION_SUFFIX, '')
  const tags = channelTags.filter(Boolean)
  if (tags.length) {
    // Alternatives are tried in list order at each position; separators around a tag go with it.
    title = title.replace(new RegExp(`[_\\-\\s]*(?:${tags.map(literally).join('|')})[_\\-\\s]*`, 'gi'), '_')
  }
  title = title
    .replace(/\s+/g, '_')
    .replace(/_{2,}/g, '_')
    .replace(/^[_-]+|[_-]+$/g, '')
  return title || 'sample'
}
