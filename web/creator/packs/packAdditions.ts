// Samples added to an editable own pack: one new file uploaded as it is, or
// samples the author already has. Failures are silent; the busy flags keep
// either addition from being sent twice.
import { computed, ref, shallowRef } from 'vue'
import { authClient } from '@/core/api/client'
import type { PagedList, SampleRecord, UploadSlot } from '@/core/api/types'
import type { SampleType } from '@/creator/prepare'
import { createRequests, send } from '@/creator/wizard/request'
import { sendSample } from '@/creator/wizard/uploadRows'
import { NEW_SAMPLE_THRESHOLD } from '@/creator/wizard/myPackWizard'

export const SAMPLE_TYPE_CHOICES: readonly { value: SampleType; label: string }[] = [
  { value: 'loop', label: 'Loop' },
  { value: 'one_shot', label: 'One-shot' },
  { value: 'preset', label: 'Preset' },
]
export const MY_SAMPLES_LIMIT = 100

/** "kick.final.wav" → "kick.final"; a name that would leave nothing stays whole (".wav"). */
export function proposedTitle(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? name.slice(0, dot) : name
}

export function usePackAdditions(packId: () => string, onAdded: () => void) {
  const newSampleFile = shallowRef<File | null>(null)
  const newSampleTitle = ref('')
  const newSampleType = ref<SampleType>('loop')
  const addingNew = ref(false)
  const mySamples = shallowRef<SampleRecord[]>([])
  const loadingMine = ref(false)
  const selectedIds = ref(new Set<string>())
  const addingSelected = ref(false)
  const requests = createRequests()

  const attachCall = (sampleIds: string[]) =>
    authClient.POST(`/api/v1/me/packs/${encodeURIComponent(packId())}/samples`, { body: { sample_ids: sampleIds } })

  function pickFile(file: File | null): void {
    newSampleFile.value = file
    if (file && !newSampleTitle.value) newSampleTitle.value = proposedTitle(file.name)
  }

  const canAddNew = computed(() => !!newSampleFile.value && !!newSampleTitle.value.trim() && !addingNew.value)

  async function addNew(): Promise<void> {
    if (!canAddNew.value) return
    const file = newSampleFile.value!
    const body = {
      title: newSampleTitle.value.trim(),
      sample_type: newSampleType.value,
      detect_key: true,
      tag_with_lite_tagger: false,
      lite_tag_global_thresh: NEW_SAMPLE_THRESHOLD,
    }
    addingNew.value = true
    try {
      const sampleId = await sendSample(file, file, {
        requestSlot: () => send(() => authClient.POST<UploadSlot>('/api/v1/me/samples/upload-url')),
        slotFailed: 'no upload slot',
        createSample: (_, objectKey) =>
          send(() => authClient.POST<SampleRecord>('/api/v1/me/samples', { body: { ...body, file_path: objectKey } })),
      })
      if (!(await send(() => attachCall([sampleId]))).ok) return
      newSampleFile.value = null
      newSampleTitle.value = ''
      onAdded()
    } catch {
      // The file and title stay for another try.
    } finally {
      addingNew.value = false
    }
  }

  /** Loads the author's samples once they are not already listed. */
  async function showMine(): Promise<void> {
    if (loadingMine.value || mySamples.value.length) return
    const reply = await requests.run(loadingMine, () =>
      authClient.GET<PagedList<SampleRecord>>('/api/v1/me/samples', { params: { query: { limit: MY_SAMPLES_LIMIT } } }),
    )
    if (reply?.ok && Array.isArray(reply.data?.items)) mySamples.value = reply.data.items
  }

  function toggle(id: string, ticked: boolean): void {
    const next = new Set(selectedIds.value)
    if (ticked) next.add(id)
    else next.delete(id)
    selectedIds.value = next
  }

  async function addSelected(): Promise<void> {
    if (!selectedIds.value.size || addingSelected.value) return
    const reply = await requests.run(addingSelected, () => attachCall([...selectedIds.value]))
    if (!reply?.ok) return
    selectedIds.value = new Set()
    onAdded()
  }

  return {
    newSampleFile,
    newSampleTitle,
    newSampleType,
    addingNew,
    canAddNew,
    mySamples,
    loadingMine,
    selectedIds,
    addingSelected,
    pickFile,
    addNew,
    showMine,
    toggle,
    addSelected,
  }
}
export type PackAdditions = ReturnType<typeof usePackAdditions>
