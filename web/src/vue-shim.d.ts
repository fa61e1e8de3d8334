import type { parseTime } from './utils/parseTime';

declare module 'vue' {
  interface ComponentCustomProperties {
    parseTime: typeof parseTime;
  }
}

export {};
