// Document export, code generation and code preview.
import { requestQuery } from './request';
import type { GenCodeData, IdParam, PreviewAnswer, PreviewData } from './types';

export type DocType = 'docx' | 'html' | 'md';

/** Exports the design document of the profile `id`. */
export function genDoc(id: IdParam, typeCode: DocType) {
  return requestQuery<string>('post', '/api/tools/genDoc', { id, typeCode });
}

/** Writes the generated code of the imported table `id`. */
export function genCode(id: number) {
  return requestQuery<GenCodeData>('post', '/api/tools/genCode', { id });
}

export function previewCode(id: number) {
  return requestQuery<PreviewAnswer>('post', '/api/tools/previewCode', { id });
}

/** The warnings a generation or preview answered, if any (a list of texts). */
export function warningsOf(data: GenCodeData | PreviewAnswer | null | undefined): string[] {
  if (!data || typeof data === 'string') return [];
  const list = (data as { warnings?: unknown }).warnings;
  return Array.isArray(list) ? list.filter((w): w is string => typeof w === 'string') : [];
}

/** The preview's file groups without its warnings list. */
export function previewFiles(data: PreviewAnswer | null | undefined): PreviewData {
  const files: PreviewData = {};
  for (const [group, value] of Object.entries(data ?? {})) {
    if (group !== 'warnings' && !Array.isArray(value)) files[group] = value;
  }
  return files;
}
