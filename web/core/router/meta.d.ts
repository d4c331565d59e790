import 'vue-router'

declare module 'vue-router' {
  interface RouteMeta {
    /** For signed-out users only; shown without the application shell. */
    guest?: boolean
    requiresAuth?: boolean
    requiresAdmin?: boolean
    requiresArtist?: boolean
    requiresModerator?: boolean
    requiresPartner?: boolean
  }
}
