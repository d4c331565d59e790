export { default as Tooltip } from './Tooltip.vue'
export { default as TooltipContent } from './TooltipContent.vue'
export { TooltipProvider, TooltipTrigger } from 'reka-ui'
