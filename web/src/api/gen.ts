// Document export, code generation and code preview.
import { requestFile, requestQuery, requestQueryWithHeaders, type Envelope } from './request';
import type { DiffAnswer, GenCodeData, IdParam, PreviewAnswer, PreviewData } from './types';

export type DocType = 'docx' | 'html' | 'md';

/** The answer header that names the written document, percent-encoded. */
const DOCUMENT_NAME_HEADER = 'x-document-name';

/** An export's answer, with the name of the document it wrote under app_gen ('' when not named). */
export interface DocAnswer extends Envelope<string> {
  fileName: string;
}

function decodedName(value: string | undefined): string {
  if (!value) return '';
  try {
    return decodeURIComponent(value);
  } catch {
    return '';
  }
}

/** Exports the design document of the profile `id`. */
export async function genDoc(id: IdParam, typeCode: DocType): Promise<DocAnswer> {
  const { envelope, headers } = await requestQueryWithHeaders<string>('post', '/api/tools/genDoc', { id, typeCode });
  return { ...envelope, fileName: decodedName(headers[DOCUMENT_NAME_HEADER]) };
}

/** Where the server serves an exported document. */
export function documentHref(fileName: string): string {
  return `/app_gen/${encodeURIComponent(fileName)}`;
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
