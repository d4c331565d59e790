/** Runs of one upload step before its failure counts. */
export const UPLOAD_ATTEMPTS = 3

/**
 * Runs `step` until it succeeds, at most UPLOAD_ATTEMPTS times, with no pause;
 * the last failure is passed on. Each run starts the step afresh.
 */
export async function withRetries<T>(step: () => Promise<T>): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await step()
    } catch (error) {
      if (attempt >= UPLOAD_ATTEMPTS) throw error
    }
  }
}
