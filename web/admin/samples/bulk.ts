// The selected rows of the sample list and what is done to all of them:
// deletion one request at a time with a pause after each, and a new type
// for all at once. Both count what the service accepted.
import { ref } from 'vue'
import type { SampleType } from '@/core/api/types'
import { send } from '@/creator/wizard/request'
import { toastOutcome } from '../toast'
import { deleteSample, setSampleType } from './sampleApi'
import { withAll, withId } from './sampleForm'

export const DELETE_PAUSE_MS = 200

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export function useSampleBulk(onChanged: () => unknown) {
  const selected = ref<string[]>([])

  const select = (id: string, ticked: boolean) => (selected.value = withId(selected.value, id, ticked))
  const selectAll = (ids: readonly string[]) => (selected.value = withAll(selected.value, ids))
  const clear = () => (selected.value = [])

  function finish(message: string, failed: number): void {
    toastOutcome(message, failed)
    clear()
    void onChanged()
  }

  const deleting = ref(false)
  const deleteDone = ref(0)
  const deleteTotal = ref(0)

  async function deleteSelected(): Promise<void> {
    const ids = [...selected.value]
    if (deleting.value || ids.length === 0 || !window.confirm(`Удалить ${ids.length} сэмплов?`)) return
    deleting.value = true
    deleteDone.value = 0
    deleteTotal.value = ids.length
    let deleted = 0
    try {
      for (const id of ids) {
        if ((await send(() => deleteSample(id))).ok) deleted++
        deleteDone.value++
        await pause(DELETE_PAUSE_MS)
      }
    } finally {
      deleting.value = false
      deleteDone.value = deleteTotal.value = 0
    }
    finish(`Удалено ${deleted} сэмплов`, ids.length - deleted)
  }

  const typeDialogOpen = ref(false)
  const newType = ref<SampleType>('loop')
  const changingType = ref(false)

  async function changeTypeOfSelected(): Promise<void> {
    const ids = [...selected.value]
    if (changingType.value || ids.length === 0) return
    changingType.value = true
    const sampleType = newType.value
    try {
      const replies = await Promise.all(ids.map((id) => send(() => setSampleType(id, sampleType))))
      const changed = replies.filter((r) => r.ok).length
      typeDialogOpen.value = false
      finish(`Обновлено ${changed} сэмплов`, ids.length - changed)
    } finally {
      changingType.value = false
    }
  }

  return {
    selected,
    select,
    selectAll,
    clear,
    deleting,
    deleteDone,
    deleteTotal,
    deleteSelected,
    typeDialogOpen,
    newType,
    changingType,
    changeTypeOfSelected,
  }
}
