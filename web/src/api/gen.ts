// Document export, code generation and code preview.
import { requestQuery } from './request';
import type { IdParam, PreviewData } from './types';

export type DocType = 'docx' | 'html' | 'md';

/** Exports the design document of the profile `id`. */
export function genDoc(id: IdParam, typeCode: DocType) {
  return requestQuery<string>('post', '/api/tools/genDoc', { id, typeCode });
}

/** Writes the generated code of the imported table `id`. */
export function genCode(id: number) {
  return requestQuery<string>('post', '/api/tools/genCode', { id });
}

export function previewCode(id: number) {
  return requestQuery<PreviewData>('post', '/api/tools/previewCode', { id });
}
