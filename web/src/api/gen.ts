// Document export, code generation and code preview.
import { requestFile, requestQuery } from './request';
import type { DiffAnswer, GenCodeData, IdParam, PreviewAnswer, PreviewData } from './types';

export type DocType = 'docx' | 'html' | 'md';

/** Exports the design document of the profile `id`. */
export function genDoc(id: IdParam, typeCode: DocType) {
  return requestQuery<string>('post', '/api/tools/genDoc', { id, typeCode });
}

/**
 * Writes the generated code of the imported table `id`; with `keepEdited`,
 * files edited by hand since they were generated are left alone (the
 * answer's warnings name them).
 */
export function genCode(id: number, keepEdited = false) {
  return requestQuery<GenCodeData>('post', '/api/tools/genCode', { id, keep: keepEdited ? 'changed' : undefined });
}

/** Each generated file of table `id` beside the one under app_gen/codes. */
export function diffCode(id: number) {
  return requestQuery<DiffAnswer>('post', '/api/tools/diffCode', { id });
}

/** The generated tree of the tables `ids` as a ZIP file, saved by the browser. */
export async function downloadCodeZip(ids: number[]) {
  const file = await requestFile('/api/tools/genCodeZip', { ids: ids.join(',') });
  const url = URL.createObjectURL(file.blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = file.name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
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
