// The console's user search: delay and size of one search.
import { apiClient } from '@/core/api/client'
import type { PagedList, UserRecord } from '@/core/api/types'
import { send } from '@/creator/wizard/request'

export const USER_SEARCH_DELAY_MS = 280
export const USER_SEARCH_LIMIT = 15

/** Users whose name or e-mail holds `q` (trimmed by the caller); none on failure. */
export async function searchUsers(q: string): Promise<UserRecord[]> {
  const reply = await send(() =>
    apiClient.GET<PagedList<UserRecord>>('/api/v1/admin/users', { params: { query: { q, page: 1, limit: USER_SEARCH_LIMIT } } }),
  )
  return reply.ok ? (reply.data?.items ?? []) : []
}
