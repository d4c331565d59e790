export { useSessionStore, LIST_PAGE_SIZE, SIGN_IN_FAILED, SIGN_UP_FAILED, TELEGRAM_SIGN_IN_FAILED } from './store'
export { roleFlags, roleOf, type RoleFlags } from './roles'
export { pollTelegramLogin, POLL_INTERVAL_MS, DEFAULT_EXPIRES_IN_S } from './telegram-poll'
export { USER_CACHE_KEY, USER_CACHE_TTL_KEY, CACHE_TTL_MS, isCacheValid, readCache, setCache, clearCache } from './profile-cache'
