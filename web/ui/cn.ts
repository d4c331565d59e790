import { clsx, type ClassValue } from 'clsx'
import { twMerge } from 'tailwind-merge'

export type { ClassValue }

// Joins class lists (texts, lists, condition maps) and lets the later of two
// conflicting utility classes win, so a caller's extra classes override ours.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs))
}
