// The phrases shown under the loading animation, in a shuffled order that
// is drawn afresh each time they have all been shown.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue'

export const LOADING_PHRASES = [
  'Скоро загрузим...',
  'Пылесосим лучшие сэмплы для вас...',
  'Настраиваем звук под ваш запрос...',
  'Ищем что-то особенное...',
  'Почти готово, осталось совсем чуть-чуть...',
  'Прогреваем синтезаторы...',
  'Собираем биты специально для вас...',
  'Проверяем каждый семпл на крутость...',
  'Звук уже в пути к вам...',
  'Раскапываем редкие находки...',
  'Настраиваем эквалайзер поиска...',
  'Фильтруем шум, оставляем только лучшее...',
  'Ищем тот самый звук...',
  'Дирижируем оркестром алгоритмов...',
  'Семплы уже строятся в очередь для вас...',
  'Сканируем библиотеку на максимальной громкости...',
  'Колдуем над базой данных...',
  'Ловим биты сачком...',
  'Ваш саундтрек формируется...',
  'Алгоритмы работают на полную мощность...',
]

export const PHRASE_PERIOD_MS = 3000
export const PHRASE_GAP_MS = 500

/** Fisher-Yates: every order equally likely for a uniform `random`. */
export function shuffled<T>(items: readonly T[], random: () => number = Math.random): T[] {
  const out = [...items]
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1))
    ;[out[i], out[j]] = [out[j], out[i]]
  }
  return out
}

/** The phrase to show and whether it is in view, cycling while `loading` holds. */
export function useLoadingPhrases(loading: Ref<boolean>, random: () => number = Math.random) {
  const order = ref<string[]>(shuffled(LOADING_PHRASES, random))
  const index = ref(0)
  const visible = ref(false)
  let period: ReturnType<typeof setInterval> | null = null
  let gap: ReturnType<typeof setTimeout> | null = null

  function stop() {
    if (period) clearInterval(period)
    if (gap) clearTimeout(gap)
    period = gap = null
    visible.value = false
  }

  function start() {
    stop()
    order.value = shuffled(LOADING_PHRASES, random)
    index.value = 0
    visible.value = true
    period = setInterval(() => {
      visible.value = false
      gap = setTimeout(() => {
        gap = null
        if (index.value + 1 >= order.value.length) {
          order.value = shuffled(LOADING_PHRASES, random)
          index.value = 0
        } else {
          index.value++
        }
        visible.value = true
      }, PHRASE_GAP_MS)
    }, PHRASE_PERIOD_MS)
  }

  watch(loading, (on) => (on ? start() : stop()), { immediate: true })
  onBeforeUnmount(stop)

  return { phrase: computed(() => order.value[index.value]), visible }
}
