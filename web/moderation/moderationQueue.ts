// The moderators' queue: the packs waiting for a decision, searched by
// title, approved or rejected one at a time.
import { ref } from 'vue'
import { authClient } from '@/core/api/client'
import type { PagedList, SamplePackRecord } from '@/core/api/types'
import { createRequests, send } from '@/creator/wizard/request'

export const QUEUE_PATH = '/api/v1/moderation/packs'
const PAGE_SIZE = 50

/** The list query: the search text exactly as typed (blanks kept), none when empty. */
export function queueQuery(query: string): Record<string, string | number> {
  return { page: 1, limit: PAGE_SIZE, ...(query ? { q: query } : {}) }
}

/** A rejection's body: the reason exactly as typed, none when empty. */
export function rejectBody(reason: string): { reason?: string } {
  return reason ? { reason } : {}
}

const packPath = (id: string, decision: 'approve' | 'reject') => `${QUEUE_PATH}/${encodeURIComponent(id)}/${decision}`

export function useModerationQueue() {
  const packs = ref<SamplePackRecord[]>([])
  const loading = ref(false)
  const query = ref('')
  const busyId = ref<string | null>(null)
  const rejectingId = ref<string | null>(null)
  const reason = ref('')
  // Enter, "Обновить" and the reload after a decision may overlap: only
  // the newest load's reply is shown.
  const lists = createRequests()

  async function load() {
    lists.outdate()
    const params = { query: queueQuery(query.value) }
    const reply = await lists.run(loading, () => authClient.GET<PagedList<SamplePackRecord>>(QUEUE_PATH, { params }))
    if (reply?.ok && reply.data) packs.value = reply.data.items ?? []
  }

  /** Runs one decision; the list is loaded again only when it was accepted. */
  async function decide(id: string, decision: 'approve' | 'reject', body: object) {
    busyId.value = id
    const reply = await send(() => authClient.POST(packPath(id, decision), { body }))
    busyId.value = null
    return reply.ok
  }

  async function approve(id: string) {
    if (busyId.value !== null) return
    if (await decide(id, 'approve', {})) await load()
  }

  /** Opens the reason panel for this pack, unless one is already open. */
  function startReject(id: string) {
    if (rejectingId.value === null && busyId.value === null) rejectingId.value = id
  }

  function cancelReject() {
    rejectingId.value = null
    reason.value = ''
  }

  async function confirmReject() {
    const id = rejectingId.value
    if (id === null || busyId.value !== null) return
    const accepted = await decide(id, 'reject', rejectBody(reason.value))
    cancelReject()
    if (accepted) await load()
  }

  return { packs, loading, query, busyId, rejectingId, reason, load, approve, startReject, cancelReject, confirmReject }
}
