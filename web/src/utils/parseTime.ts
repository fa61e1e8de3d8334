// Formats a time for display. The store's zero time ("0001-01-01T00:00:00Z")
// and anything else containing "01-01-01" show as "-".

const WEEKDAYS = ['日', '一', '二', '三', '四', '五', '六'];

/**
 * Returns `time` formatted by `pattern` (placeholders {y} {m} {d} {h} {i} {s} {a}),
 * null for an absent or empty time, "-" for the zero time. Numbers (and texts
 * of digits) of exactly 10 digits count seconds, other numbers milliseconds.
 */
export function parseTime(time?: Date | string | number | null, pattern?: string): string | null {
  if (time === undefined || time === null || time === '' || time === 0) return null;
  if (typeof time === 'string' && time.includes('01-01-01')) return '-';
  const format = pattern || '{y}-{m}-{d} {h}:{i}:{s}';
  let date: Date;
  if (time instanceof Date) {
    date = time;
  } else {
    let value: string | number = time;
    if (typeof value === 'string' && /^[0-9]+$/.test(value)) value = parseInt(value, 10);
    if (typeof value === 'number' && value.toString().length === 10) value = value * 1000;
    date = new Date(value);
  }
  const parts: Record<string, number> = {
    y: date.getFullYear(),
    m: date.getMonth() + 1,
    d: date.getDate(),
    h: date.getHours(),
    i: date.getMinutes(),
    s: date.getSeconds(),
    a: date.getDay(),
  };
  return format.replace(/{([ymdhisa])+}/g, (_match, key: string) => {
    const value = parts[key];
    if (key === 'a') return WEEKDAYS[value];
    return value < 10 ? '0' + value : String(value);
  });
}
