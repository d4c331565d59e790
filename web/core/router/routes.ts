// Every page address of the interface. Pages load on first visit; a page
// not built yet is a placeholder (swap its line for the real import).
import type { RouteRecordRaw } from 'vue-router'

const soon = (name: string) => () => import('./placeholders').then((m) => m.placeholder(name))

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Home', component: () => import('@/catalogue/pages/HomePage.vue') },
  { path: '/search', name: 'Search', component: () => import('@/catalogue/pages/SearchPage.vue') },
  { path: '/packs', name: 'Packs', component: () => import('@/catalogue/pages/PacksPage.vue') },
  { path: '/auth', name: 'Auth', component: () => import('@/account/AuthPage.vue'), meta: { guest: true } },
  { path: '/auth/telegram-auth-token', redirect: (to) => ({ name: 'Auth', query: to.query, hash: to.hash }) },
  { path: '/favourites', name: 'Favourites', component: () => import('@/catalogue/pages/FavouritesPage.vue'), meta: { requiresAuth: true } },
  { path: '/profile', name: 'Profile', component: () => import('@/account/ProfilePage.vue'), meta: { requiresAuth: true } },
  { path: '/me/packs', name: 'MyPacks', component: () => import('@/creator/MyPacksPage.vue'), meta: { requiresAuth: true, requiresArtist: true } },
  { path: '/me/packs/upload', name: 'MyPackUpload', component: () => import('@/creator/MyPackUploadPage.vue'), meta: { requiresAuth: true, requiresArtist: true } },
  { path: '/me/packs/:id', name: 'MyPackDetail', component: () => import('@/creator/MyPackDetailPage.vue'), meta: { requiresAuth: true, requiresArtist: true } },
  { path: '/moderation', name: 'Moderation', component: () => import('@/moderation/ModerationPage.vue'), meta: { requiresAuth: true, requiresModerator: true } },
  { path: '/me/partnership', name: 'Partnership', component: () => import('@/creator/PartnershipPage.vue'), meta: { requiresAuth: true, requiresPartner: true } },
  { path: '/sample/:id', name: 'Sample', component: () => import('@/catalogue/pages/SamplePage.vue') },
  { path: '/sample-pack/:id', name: 'SamplePack', component: () => import('@/catalogue/pages/SamplePackPage.vue') },
  { path: '/downloads', name: 'Downloads', component: () => import('@/downloads/DownloadsPage.vue') },
  { path: '/legal/privacy', name: 'LegalPrivacy', component: () => import('@/legal/PrivacyPage.vue') },
  { path: '/legal/disclaimer', name: 'LegalDisclaimer', component: () => import('@/legal/DisclaimerPage.vue') },
  { path: '/legal/copyright', name: 'LegalCopyright', component: () => import('@/legal/CopyrightPage.vue') },
  { path: '/legal/terms', name: 'LegalTerms', component: () => import('@/legal/TermsPage.vue') },
  {
    path: '/admin',
    component: () => import('@/admin/AdminLayout.vue'),
    meta: { requiresAuth: true, requiresAdmin: true },
    children: [
      { path: '', redirect: (to) => ({ name: 'AdminUpload', query: to.query, hash: to.hash }) },
      { path: 'upload', name: 'AdminUpload', component: () => import('@/admin/AdminUploadPage.vue') },
      { path: 'stats', name: 'AdminStats', component: () => import('@/admin/AdminStatsPage.vue') },
      { path: 'samples', name: 'AdminSamples', component: soon('AdminSamplesPage') },
      { path: 'packs', name: 'AdminPacks', component: () => import('@/admin/AdminPacksPage.vue') },
      { path: 'tags', name: 'AdminTags', component: () => import('@/admin/AdminTagsPage.vue') },
      { path: 'users', name: 'AdminUsers', component: () => import('@/admin/AdminUsersPage.vue') },
      { path: 'telegram-stats', name: 'AdminTelegramStats', component: () => import('@/admin/AdminTelegramStatsPage.vue') },
      { path: 'worker', name: 'AdminWorker', component: () => import('@/admin/AdminWorkerPage.vue') },
    ],
  },
]
