// JSON records the service sends (snake_case, as on the wire). A field that
// may be absent may also arrive as null.

export type Role = 'user' | 'artist' | 'moderator' | 'partner' | 'admin'

export type SampleType = 'loop' | 'one_shot' | 'preset'

export type ProcessingStatus =
  | 'ready'
  | 'processing_metadata'
  | 'processing_tags'
  | 'processing_metadata_and_tags'

export type ModerationStatus = 'draft' | 'pending' | 'approved' | 'rejected'

export type TagCategory = 'genre' | 'instrument' | 'mood' | 'character' | 'other'

export const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'] as const
export type NoteName = (typeof NOTE_NAMES)[number]
/** A musical key: a note name, with "m" appended for minor. */
export type MusicalKey = NoteName | `${NoteName}m`

export interface TagRecord {
  id: number
  name: string
  category: TagCategory
}

export interface SamplePackRef {
  id: string
  title: string
  cover_url?: string | null
}

export interface SampleRecord {
  id: string
  title: string
  filename?: string | null
  file_path: string
  stream_url: string
  waveform_peaks?: number[] | null
  duration_seconds: number
  bpm?: number | null
  key?: MusicalKey | string | null
  sample_type: SampleType
  description?: string | null
  tags?: TagRecord[] | null
  sample_pack?: SamplePackRef | null
  is_favorite: boolean
  processing_status: ProcessingStatus
}

export interface SamplePackRecord {
  id: string
  title: string
  description?: string | null
  cover_url?: string | null
  cover_path?: string | null
  telegram_channel?: string | null
  moderation_status: ModerationStatus
  created_at: string
  created_by?: string | null
  creator?: { username: string } | null
  creator_username?: string | null
  samples?: SampleRecord[] | null
}

export interface UserRecord {
  id: string
  email: string
  username: string
  role?: Role | null
  telegram_linked?: boolean | null
  telegram_username?: string | null
  avatar_url?: string | null
  avatar_path?: string | null
  is_active: boolean
  created_at: string
}

export interface PagedList<T> {
  items: T[]
  page: number
  limit: number
  total: number
  total_pages: number
}

/** The sample search reply: a page of samples with suggested tags. */
export interface SampleSearchPage extends PagedList<SampleRecord> {
  suggested_tags?: TagRecord[] | null
}

export type FavouriteList = PagedList<SampleRecord>
export type DownloadHistory = PagedList<SampleRecord>

/** Query of GET /api/v1/samples; absent values are not sent. */
export interface SampleSearchQuery {
  q?: string | null
  tags?: number[] | null
  bpm_min?: number | null
  bpm_max?: number | null
  key?: MusicalKey | string | null
  sample_type?: SampleType | null
  pack_id?: string | null
  page?: number | null
  limit?: number | null
}

export interface TokenPair {
  access_token: string
  refresh_token: string
}

export interface UploadSlot {
  upload_url: string
  object_key: string
}

export interface DownloadLink {
  download_url: string
}

export type DownloadGateCode =
  | 'telegram_not_linked'
  | 'subscription_required'
  | 'subscription_check_unavailable'
  | 'bot_not_channel_admin'
  | 'unknown'

export interface DownloadGateError {
  /** Known codes above, or another value; a missing code counts as "unknown". */
  code?: DownloadGateCode | string | null
  message?: string | null
  channel_link?: string | null
  /** Where to link Telegram; may be a path beginning with "/". */
  link?: string | null
}

export interface TelegramLoginSession {
  session_token: string
  deep_link: string
  /** Seconds; 600 when absent. */
  expires_in?: number | null
}

export type TelegramLoginState = 'pending' | 'not_found' | 'authorized' | 'linked' | 'expired'

export interface TelegramLoginStatus {
  status: TelegramLoginState
  tokens?: TokenPair | null
  telegram_linked_account_id?: string | number | null
}

/** Error body of any non-2xx reply. */
export interface ErrorBody {
  detail?: string | string[] | DownloadGateError | unknown
}

/** What `error` of a result pair holds: the parsed body, or its text when not JSON. */
export type ApiError = ErrorBody | string
