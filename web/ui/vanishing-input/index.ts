export { default as VanishingInput } from './VanishingInput.vue'
