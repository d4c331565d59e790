export { default as Scrollbar } from './Scrollbar.vue'
export { SCROLLBAR_THEME, scrollbarOptions } from './options'
