export { default as Toggle } from './Toggle.vue'
export { toggleVariants, type ToggleVariants } from './variants'
