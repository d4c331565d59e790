// Small records for the catalogue's tests.
import type { SampleRecord } from '@/core/api/types'

export function sampleRecord(id: string, over: Partial<SampleRecord> = {}): SampleRecord {
  return {
    id,
    title: `Sample ${id}`,
    file_path: `${id}.wav`,
    stream_url: `http://127.0.0.1/${id}.wav`,
    duration_seconds: 3,
    sample_type: 'loop',
    is_favorite: false,
    processing_status: 'ready',
    ...over,
  }
}
