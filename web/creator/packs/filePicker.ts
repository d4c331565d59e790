// A plain file input bound to a picked file: emptied when the file is
// cleared, so the same file can be picked again.
import { ref, watch, type Ref } from 'vue'

export function useFileInput(file: Ref<File | null>) {
  const input = ref<HTMLInputElement | null>(null)
  watch(file, (picked) => {
    if (!picked && input.value) input.value.value = ''
  })
  return input
}

export const pickedFile = (event: Event): File | null => (event.target as HTMLInputElement).files?.[0] ?? null
