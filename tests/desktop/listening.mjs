// A listening session in the real window, by clicks, and what it costs the
// web process: shared by the resource window test and bench/listening-bench.
//
// One round: home, a search typed there, three previews from the list (a
// click on a row's cover; the first cut short by the second, the second
// played to its end, the third left playing), the pack catalogue and a
// pack card, one preview there, a favourite, favourites, downloads and a
// legal page from the sidebar's footer links.
import { readFile, readdir, readlink } from 'node:fs/promises'
import { ELEMENT_KEY, ESCAPE_KEY, pressKey, waitFor } from './harness.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** Pids of every process below `rootPid`. */
async function descendants(rootPid) {
  const parents = new Map()
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8')
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {
      // gone meanwhile
    }
  }
  const found = new Set([rootPid])
  for (let grew = true; grew; ) {
    grew = false
    for (const [pid, ppid] of parents)
      if (!found.has(pid) && found.has(ppid)) {
        found.add(pid)
        grew = true
      }
  }
  found.delete(rootPid)
  return [...found]
}

async function comm(pid) {
  return (await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '')).trim()
}

/** The web processes below `rootPid` (the driver or the app), newest last. */
export async function webProcesses(rootPid) {
  const pids = []
  // The name in comm is cut to 15 characters.
  for (const pid of await descendants(rootPid)) if ((await comm(pid)).startsWith('WebKitWebProc')) pids.push(pid)
  return pids.sort((a, b) => a - b)
}

/**
 * Threads, open files (and how many are sockets and anonymous inodes) and
 * USS in MiB of one process, from /proc.
 */
export async function processFigures(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8')
  const threads = Number(status.match(/^Threads:\s+(\d+)/m)[1])
  let files = 0
  let sockets = 0
  let anonInodes = 0
  for (const fd of await readdir(`/proc/${pid}/fd`)) {
    const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => null)
    if (target === null) continue
    files++
    if (target.startsWith('socket:')) sockets++
    else if (target.startsWith('anon_inode:')) anonInodes++
  }
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8')
  const kib = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0)
  const ussMiB = (kib('Private_Clean') + kib('Private_Dirty')) / 1024
  return { threads, files, sockets, anonInodes, ussMiB }
}

/** How many threads of process `pid` go by each name. */
export async function threadNames(pid) {
  const names = {}
  for (const task of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const name = (await readFile(`/proc/${pid}/task/${task}/comm`, 'utf8').catch(() => '')).trim()
    if (name) names[name] = (names[name] ?? 0) + 1
  }
  return names
}

/** Figures of the one web process below `rootPid`. */
export async function webProcessFigures(rootPid) {
  const pids = await webProcesses(rootPid)
  if (pids.length === 0) throw new Error('no web process')
  return { pid: pids.at(-1), webProcesses: pids.length, ...(await processFigures(pids.at(-1))) }
}

async function find(session, script, ...args) {
  return session.execute(script, ...args)
}

async function clickElement(session, element) {
  await session.command('POST', `/element/${element[ELEMENT_KEY]}/click`, {})
}

/** Clicks what `script` finds once it is there (no second click). */
async function clickWhenThere(session, script, what, ...args) {
  const element = await waitFor(() => find(session, script, ...args), { what })
  await clickElement(session, element)
}

const path = (session) => session.execute('return location.pathname')

export async function onPage(session, name) {
  await waitFor(() => session.execute(`return !!document.querySelector('[data-page="${name}"]')`), {
    what: `the ${name} page`,
  })
}

const NAV_LINK = `return document.querySelector('[data-sidebar="menu"] a[href="' + arguments[0] + '"]')`

export async function viaSidebar(session, href, page) {
  await clickWhenThere(session, NAV_LINK, `the sidebar link ${href}`, href)
  await onPage(session, page)
}

// The previews' media events in this page, from the document (they do not
// bubble, but pass it on their way down). Kept from before the click, so a
// short preview that starts and ends between two looks is still seen.
const PREVIEW_LOG = `
  if (!window.__previewLog) {
    window.__previewLog = [];
    for (const type of ['playing', 'waiting', 'pause', 'seeked', 'ended', 'error'])
      document.addEventListener(type, (event) => {
        if (event.target instanceof HTMLAudioElement && event.target.matches('[data-preview-audio]'))
          window.__previewLog.push({ type, src: event.target.currentSrc });
      }, true);
  }
  return window.__previewLog.length;
`
const PREVIEW_EVENTS = `return (window.__previewLog ?? []).slice(arguments[0])`

// What the page's audio elements are doing, for a failure's report.
const MEDIA_STATE = `return [...document.querySelectorAll('audio')].map((a) => ({
  src: a.currentSrc.replace(/\\?.*/, ''), readyState: a.readyState, networkState: a.networkState,
  paused: a.paused, ended: a.ended, currentTime: a.currentTime, duration: a.duration, error: a.error?.code ?? null,
}))`

const ROW_COVER = `return document.querySelectorAll('[data-asset-item] [data-slot="row-cover"]')[arguments[0]] ?? null`

const DRAG_PROMPT = `return !!document.querySelector('[data-testid="drag-dialog"]')`

/**
 * Clicks the cover of row `index` and waits until its preview plays; with
 * `toEnd`, also until it has played to its end. Returns null, or a report
 * of the page's media when the end did not come: on a loaded machine the
 * engine now and then stops a preview to wait for data the stand-in has
 * already sent in full, and it waits for good.
 *
 * On a loaded machine the window may take the click's press and release
 * more than the long press apart, and the row then opens its "not
 * downloaded" prompt instead of playing: the prompt is closed and the
 * cover clicked again, as a user would.
 */
export async function playRow(session, index, { toEnd = false } = {}) {
  await waitFor(() => find(session, ROW_COVER, index), { what: `row ${index} of the list` })
  const from = await session.execute(PREVIEW_LOG)
  let seen = []
  const report = async (what) => {
    const media = await session.execute(MEDIA_STATE).catch(() => null)
    return `${what}; events ${JSON.stringify(seen)}; media ${JSON.stringify(media)}`
  }
  const started = () => seen.findIndex((e) => e.type === 'playing')
  const waitForEvents = (done, what) =>
    waitFor(
      async () => {
        seen = await session.execute(PREVIEW_EVENTS, from)
        return done()
      },
      { what, timeoutMs: 20000 },
    ).then(
      () => null,
      (e) => report(e.message),
    )
  for (let press = 0; press < 3 && started() < 0; press++) {
    await clickWhenThere(session, ROW_COVER, `the cover of row ${index}`, index)
    const unstarted = await waitForEvents(
      async () => started() >= 0 || (await session.execute(DRAG_PROMPT)),
      `the preview of row ${index} playing`,
    )
    if (unstarted) throw new Error(unstarted)
    if (await session.execute(DRAG_PROMPT)) {
      await pressKey(session, ESCAPE_KEY)
      await waitFor(async () => !(await session.execute(DRAG_PROMPT)), { what: 'the prompt closed' })
    }
  }
  if (started() < 0) throw new Error(await report(`row ${index}: every press was a long one`))
  if (!toEnd) return null
  return waitForEvents(
    () => seen.slice(started()).some((e) => e.type === 'ended'),
    `the preview of row ${index} playing to its end`,
  )
}

const SEARCH_WORDS = ['happy', 'chill', 'ночной', 'bass', 'lo-fi', 'tapes', 'techno', 'guitar']
const HOME_SEARCH = `return document.querySelector('[data-page="home"] input')`

const PACK_CARD = `return document.querySelectorAll('[data-page="packs"] [data-slot="pack-card"]')[arguments[0]] ?? null`
const PACK_CARD_HREF = `return document.querySelectorAll('[data-page="packs"] [data-slot="pack-card"]')[arguments[0]]?.getAttribute('href')`
const PACK_CARDS = `return document.querySelectorAll('[data-page="packs"] [data-slot="pack-card"]').length`

/**
 * One click on pack card `index` of the catalogue: whether it opened the
 * pack (false: the click was lost, and a second click opens it), and the
 * milliseconds from the click to the pack's address.
 */
export async function openPackCard(session, index) {
  const href = await waitFor(() => session.execute(PACK_CARD_HREF, index), { what: `pack card ${index}` })
  const clicked = Date.now()
  await clickWhenThere(session, PACK_CARD, `pack card ${index}`, index)
  const opened = await waitFor(async () => (await path(session)) === href, { timeoutMs: 3000, intervalMs: 20, what: href }).then(
    () => true,
    () => false,
  )
  const ms = Date.now() - clicked
  if (!opened) {
    await clickWhenThere(session, PACK_CARD, `pack card ${index}`, index)
    await waitFor(async () => (await path(session)) === href, { what: `${href} after a second click` })
  }
  return { opened, ms }
}

/** Each pack card of the catalogue, clicked once from the catalogue: the cards whose click was lost. */
export async function clickEveryPackCard(session) {
  const lost = []
  await viaSidebar(session, '/packs', 'packs')
  // Every pack of the catalogue shown ("N из N ...").
  const count = await waitFor(
    () =>
      session.execute(`
        const [shown, total] = (document.querySelector('[data-slot="pack-count"]')?.textContent ?? '').match(/\\d+/g) ?? [];
        const cards = document.querySelectorAll('[data-page="packs"] [data-slot="pack-card"]').length;
        return shown && shown === total && cards === Number(total) ? cards : null;
      `),
    { what: 'the whole pack catalogue' },
  )
  for (let index = 0; index < count; index++) {
    if (index > 0) await viaSidebar(session, '/packs', 'packs')
    if (!(await openPackCard(session, index)).opened) lost.push(index)
    await onPage(session, 'sample-pack')
  }
  return lost
}

const LEGAL_LINK = `return document.querySelector('[data-sidebar="footer"] a[href="' + arguments[0] + '"]')`
const LEGAL_PAGES = ['/legal/terms', '/legal/privacy', '/legal/disclaimer', '/legal/copyright']

/** A click on the sidebar's footer link to the legal page `href`, and that page shown. */
export async function openFooterLink(session, href) {
  await clickWhenThere(session, LEGAL_LINK, `the footer link ${href}`, href)
  await onPage(session, 'legal')
}

/**
 * One round by clicks, starting on any page of the shell. Returns the
 * previews played, what the media did if the one played to its end did not
 * end (else null), whether the pack card opened at the first click and how
 * long its page took.
 */
export async function listeningRound(session, round) {
  await viaSidebar(session, '/', 'home')
  const box = await waitFor(() => find(session, HOME_SEARCH), { what: 'the search box' })
  await session.command('POST', `/element/${box[ELEMENT_KEY]}/value`, { text: `${SEARCH_WORDS[round % SEARCH_WORDS.length]}\uE007` })
  await onPage(session, 'search')
  await waitFor(() => find(session, ROW_COVER, 2), { what: 'three rows found' })
  // The list writes its search into the address once the rows show, and
  // every navigation clears the player: a click in between would be undone.
  await sleep(300)

  // Cut short by the next, played to its end, left playing.
  await playRow(session, 0)
  const unended = await playRow(session, 1, { toEnd: true })
  await playRow(session, 2)

  await viaSidebar(session, '/packs', 'packs')
  const cards = await waitFor(() => session.execute(PACK_CARDS), { what: 'the pack cards' })
  const pack = await openPackCard(session, round % cards)
  await onPage(session, 'sample-pack')
  await playRow(session, round % 3)
  const heart = await waitFor(
    () => find(session, `return document.querySelectorAll('[data-asset-item] [data-slot="row-favourite"]')[arguments[0]] ?? null`, round % 3),
    { what: 'a favourite button' },
  )
  await clickElement(session, heart)
  await sleep(200)

  await viaSidebar(session, '/favourites', 'favourites')
  await viaSidebar(session, '/downloads', 'DownloadsPage')
  await openFooterLink(session, LEGAL_PAGES[round % LEGAL_PAGES.length])
  return { previews: 4, unended, packOpened: pack.opened, packMs: pack.ms }
}

