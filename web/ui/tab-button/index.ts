export { default as TabButton } from './TabButton.vue'
