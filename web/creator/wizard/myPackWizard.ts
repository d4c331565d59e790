// The author's pack upload wizard (/me/packs/upload): the shared wizard
// (./packWizard.ts) on the authors' paths, files uploaded one after another,
// and the submission to moderation at the end.
import { ref } from 'vue'
import { authClient } from '@/core/api/client'
import type { PagedList, TagRecord } from '@/core/api/types'
import { reencodeWavTo44100, titleFromFileName } from '@/creator/prepare'
import { send } from './request'
import { filterTags, TAG_SEARCH_LIMIT } from './packTags'
import { usePackWizard } from './packWizard'

export {
  CHANNEL_CHECK_FAILED,
  TRANSLATE_MODEL,
  TRANSLATE_USER_PROMPT,
  type ChannelCheckResult,
  type WizardStep,
} from './packWizard'

export const WIZARD_STEPS = [
  { step: 1, label: 'Информация' },
  { step: 2, label: 'Семплы' },
  { step: 3, label: 'Теги и публикация' },
] as const

export const NEW_SAMPLE_THRESHOLD = 0.35
export const TRANSLATE_SYSTEM_PROMPT =
  'You translate and shorten text. Output ONLY the result, no quotes, no explanation. Do NOT translate: genre names, artist names, brand names, or technical terms.'

export function useMyPackWizard(options: { onSubmitted: () => unknown }) {
  const wizard = usePackWizard({
    packsPath: '/api/v1/me/packs',
    samplesPath: '/api/v1/me/samples',
    chatPath: '/api/v1/me/llm/openrouter/v1/chat/completions',
    translateSystemPrompt: TRANSLATE_SYSTEM_PROMPT,
    prepare: reencodeWavTo44100,
    sampleTitle: titleFromFileName,
    newSampleThreshold: NEW_SAMPLE_THRESHOLD,
    slotFailed: 'Ошибка получения URL',
    workers: 1,
    // The query filters only the tags fetched.
    searchTags: async (query) => {
      const reply = await send(() =>
        authClient.GET<PagedList<TagRecord>>('/api/v1/tags', { params: { query: { limit: TAG_SEARCH_LIMIT } } }),
      )
      return Array.isArray(reply.data?.items) ? filterTags(reply.data.items, query) : []
    },
  })
  const submitting = ref(false)

  async function submitForModeration(): Promise<void> {
    if (!wizard.packId.value || submitting.value) return
    const reply = await wizard.requests.run(submitting, () => authClient.POST(wizard.packPath('/submit')))
    if (reply?.ok) options.onSubmitted()
  }

  return { ...wizard, submitting, submitForModeration }
}
export type MyPackWizard = ReturnType<typeof useMyPackWizard>
