// Handing the packs of some users round to others: a shuffled order, then
// the recipients in turn, one request at a time, every refusal listed.
import type { ApiResult } from '@/core/api/client'
import { errorDetail } from '@/core/api/errors'
import type { SamplePackRecord, UserRecord } from '@/core/api/types'

export interface RedistributionError {
  pack_id: string
  title: string
  from_user_id: string | null
  to_user_id: string
  error: string
}

/** Fisher–Yates over a copy. */
export function shuffled<T>(items: readonly T[], random: () => number = Math.random): T[] {
  const out = [...items]
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1))
    ;[out[i], out[j]] = [out[j], out[i]]
  }
  return out
}

export interface RedistributionRun {
  /** Gives the pack to the user. */
  assign(packId: string, userId: string): Promise<ApiResult<unknown>>
  /** Asked before each pack; true ends the run there. */
  stopRequested(): boolean
  onProgress?(done: number, total: number): void
  random?: () => number
}

export interface RedistributionResult {
  ok: number
  fail: number
  done: number
  total: number
  errors: RedistributionError[]
}

function refusalText(result: ApiResult<unknown>): string {
  if (result.error === undefined) return `HTTP ${result.response.status}`
  return errorDetail(result.error) ?? (typeof result.error === 'string' ? result.error : JSON.stringify(result.error))
}

export async function redistribute(
  packs: readonly SamplePackRecord[],
  recipients: readonly UserRecord[],
  run: RedistributionRun,
): Promise<RedistributionResult> {
  const order = shuffled(packs, run.random)
  const result: RedistributionResult = { ok: 0, fail: 0, done: 0, total: order.length, errors: [] }
  run.onProgress?.(0, result.total)
  for (let q = 0; q < order.length && !run.stopRequested(); q++) {
    const pack = order[q]
    const to = recipients[q % recipients.length]
    const failure = (error: string) => {
      result.fail++
      result.errors.push({ pack_id: pack.id, title: pack.title, from_user_id: pack.created_by ?? null, to_user_id: to.id, error })
    }
    try {
      const answer = await run.assign(pack.id, to.id)
      // An empty refusal carries no body: the status decides.
      if (answer.error === undefined && answer.response.ok) result.ok++
      else failure(refusalText(answer))
    } catch (thrown) {
      failure(String(thrown))
    }
    result.done++
    run.onProgress?.(result.done, result.total)
  }
  return result
}

export const errorsJson = (errors: readonly RedistributionError[]) => JSON.stringify(errors, null, 2)
export const errorsFileName = (day: string) => `packs-redistribution-errors-${day}.json`
export const JSON_TYPE = 'application/json;charset=utf-8'
