// What the rest of the interface uses from the catalogue.
export { useSampleStore, isSearchCancelled, SEARCH_FAILED } from './sampleStore'
export { useSamplePackStore } from './samplePackStore'
export { useTagStore } from './tagStore'
export { DISCLAIMER_ACCEPTED_KEY, browserFileName, type ShownGateError, type PendingDownload } from './download'
export {
  type FilterModel,
  defaultFilters,
  filtersFromQuery,
  filtersToQuery,
  filtersToSearchQuery,
  hasAnyFilter,
} from './filters/filterModel'
export { default as Filters } from './filters/Filters.vue'
export { default as PianoKeyboard } from './filters/PianoKeyboard.vue'
export { default as TypeMenu } from './filters/TypeMenu.vue'
export { type AudioPlayer, getAudioPlayer } from './player/audioPlayer'
export {
  type PlayerHandle,
  useDockPlayerStore,
  VOLUME_STORAGE_KEY,
  MUTED_STORAGE_KEY,
} from './player/dockPlayerStore'
export { loadPreview, previewOnHover, createPreviewHandle, isPreviewLoaded } from './player/preview'
export { createPressLimiter, formatPlayerTime, keyBelongsToControl, focusIsInRow } from './player/controls'
export { default as DockPlayer } from './player/DockPlayer.vue'
export { default as Asset } from './row/Asset.vue'
export { SHOW_ALL, type RowShow, type RowAction, type RowHandlers } from './row/rowProps'
export { default as AssetTable } from './list/AssetTable.vue'
export { hasNextPage, createNextPageGate, type ListPages, type NextPageGate } from './list/nextPage'
export { default as SamplesSection } from './list/SamplesSection.vue'
