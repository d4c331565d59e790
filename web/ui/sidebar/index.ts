export { default as Sidebar } from './Sidebar.vue'
export { default as SidebarContent } from './SidebarContent.vue'
export { default as SidebarFooter } from './SidebarFooter.vue'
export { default as SidebarGroup } from './SidebarGroup.vue'
export { default as SidebarGroupLabel } from './SidebarGroupLabel.vue'
export { default as SidebarHeader } from './SidebarHeader.vue'
export { default as SidebarInset } from './SidebarInset.vue'
export { default as SidebarMenu } from './SidebarMenu.vue'
export { default as SidebarMenuButton } from './SidebarMenuButton.vue'
export { default as SidebarMenuItem } from './SidebarMenuItem.vue'
export { default as SidebarProvider } from './SidebarProvider.vue'
export { default as SidebarTrigger } from './SidebarTrigger.vue'
export { sidebarMenuButtonVariants, type SidebarMenuButtonProps, type SidebarMenuButtonVariants } from './variants'
export {
  isSidebarShortcut,
  sidebarCookie,
  useSidebar,
  SIDEBAR_COOKIE_NAME,
  SIDEBAR_NARROW_QUERY,
  type SidebarContext,
  type SidebarState,
} from './state'
