export { default as Scrollbar } from './Scrollbar.vue'
export { SCROLLBAR_THEME, SIZED_FRAME_ATTRIBUTE, scrollbarOptions } from './options'
