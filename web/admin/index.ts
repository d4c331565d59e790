// What every admin page shares: the toasts, the request helper, the header
// and the ways counts, dates and times are written.
export { default as AdminPageHeader } from './AdminPageHeader.vue'
export { toastOutcome, useAdminToast, type ToastItem, type ToastType } from './toast'
export { adminSend, useAdminRequest, kindAndMessage, toastFailure, type AdminRequestOptions, type Reply } from './request'
export { adminClock, adminCount, adminDate } from './format'
