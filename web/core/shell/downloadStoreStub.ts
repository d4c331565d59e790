// Stand-in for the download queue's store until it lands in web/downloads:
// the shell only creates it and reads how many downloads are active.
import { defineStore } from 'pinia'
import { computed } from 'vue'

export const useDownloadStore = defineStore('download', () => {
  const activeCount = computed(() => 0)
  return { activeCount }
})
