export { default as Badge } from './Badge.vue'
export { badgeVariants, type BadgeVariants } from './variants'
