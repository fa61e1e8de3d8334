// The one HTTP client of the UI. Every call goes to the origin that served the
// page; the server answers every API call with the envelope
// {code, data, msg, requestId} and HTTP 200, and tells failure by `code`.
// This client shows every failure as an error toast itself, so pages only
// handle successful answers: a failed call rejects after the toast. A call
// may ask to stay quiet (a load the user did not ask for), and a call the
// page cancelled rejects without a toast.
import axios, { type AxiosError, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { Message } from '@arco-design/web-vue';

/** The server's answer envelope. */
export interface Envelope<T = unknown> {
  code: number;
  data: T;
  msg: string;
  requestId?: string;
}

/**
 * A call's parameters: an object whose keys name them (a record type or a
 * literal); absent values (undefined or null) are left out.
 */
export type Params = object;

/** How one call is sent and how its failure is told. */
export interface CallOptions {
  /** A failure rejects without the error toast; the caller shows it where it belongs. */
  quiet?: boolean;
  /** Aborting it cancels the call, which then rejects without a toast (see isCancelled). */
  signal?: AbortSignal;
  /** The call's own time-out in milliseconds, in place of the 20 minutes every call has. */
  timeout?: number;
  /** The failure's text when the call's own time-out ends it. */
  timeoutMessage?: string;
}

declare module 'axios' {
  interface AxiosRequestConfig {
    quiet?: boolean;
  }
}

const TWENTY_MINUTES = 20 * 60 * 1000;
const TOAST_MS = 3000;

const client = axios.create({ timeout: TWENTY_MINUTES });

function toast(config: InternalAxiosRequestConfig | undefined, msg: string) {
  if (!config?.quiet) Message.error({ content: msg, duration: TOAST_MS });
}

client.interceptors.response.use(
  (response: AxiosResponse) => {
    const body = response.data as Envelope | undefined;
    if (!body || typeof body !== 'object' || body.code !== 200) {
      const msg = body && typeof body === 'object' ? String(body.msg ?? '') : String(body ?? '');
      toast(response.config, msg);
      return Promise.reject(new Error(msg));
    }
    return response;
  },
  (error: AxiosError) => {
    if (!axios.isCancel(error)) toast(error.config, error.message);
    return Promise.reject(error);
  },
);

/** Whether a call failed because the page cancelled it. */
export function isCancelled(error: unknown): boolean {
  return axios.isCancel(error);
}

function sendOptions(options: CallOptions | undefined) {
  if (!options) return {};
  const { quiet, signal, timeout, timeoutMessage } = options;
  return { quiet, signal, timeout, timeoutErrorMessage: timeoutMessage };
}

/** Drops keys whose value is absent; empty texts stay and are sent as empty values. */
function present(values: Params | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(values ?? {})) {
    if (value === undefined || value === null) continue;
    out[key] = typeof value === 'object' ? JSON.stringify(value) : String(value);
  }
  return out;
}

type Method = 'get' | 'post';

/** Sends `params` as URL query parameters. */
export async function requestQuery<T>(method: Method, url: string, params?: Params, options?: CallOptions): Promise<Envelope<T>> {
  const res = await client.request<Envelope<T>>({ method, url, params: present(params), ...sendOptions(options) });
  return res.data;
}

/** As requestQuery, with the answer's headers (lower-case names) beside the envelope. */
export async function requestQueryWithHeaders<T>(
  method: Method,
  url: string,
  params?: Params,
): Promise<{ envelope: Envelope<T>; headers: Record<string, string> }> {
  const res = await client.request<Envelope<T>>({ method, url, params: present(params) });
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(res.headers ?? {})) if (typeof value === 'string') headers[name.toLowerCase()] = value;
  return { envelope: res.data, headers };
}

/**
 * Sends `form` as a URL-encoded body. Calls that carry a password use this
 * form so that the password never becomes part of an address.
 */
export async function requestForm<T>(url: string, form: Params, options?: CallOptions): Promise<Envelope<T>> {
  const body = new URLSearchParams(present(form));
  const res = await client.post<Envelope<T>>(url, body, {
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    ...sendOptions(options),
  });
  return res.data;
}

/** Sends `data` as a JSON body. */
export async function requestJson<T>(url: string, data: unknown): Promise<Envelope<T>> {
  const res = await client.post<Envelope<T>>(url, data);
  return res.data;
}

/** A file a GET answered, with the name its Content-Disposition gives. */
export interface FileAnswer {
  blob: Blob;
  name: string;
}

/** The file name of a Content-Disposition value: filename* (UTF-8) before filename. */
export function attachmentName(header: string | null): string {
  if (!header) return 'download';
  const extended = /filename\*=UTF-8''([^;]+)/i.exec(header);
  if (extended) {
    try {
      return decodeURIComponent(extended[1].trim());
    } catch {
      // fall back to the plain name
    }
  }
  const plain = /filename="([^"]*)"/i.exec(header) ?? /filename=([^;]+)/i.exec(header);
  return plain ? plain[1].trim() : 'download';
}

/**
 * GETs a file with `params` in the query. A refusal comes as the envelope
 * instead of the file: it is shown as an error toast and rejects, as every
 * other call does.
 */
export async function requestFile(url: string, params?: Params): Promise<FileAnswer> {
  const query = new URLSearchParams(present(params)).toString();
  let res: Response;
  try {
    res = await fetch(query ? `${url}?${query}` : url);
  } catch (error) {
    Message.error({ content: String((error as Error).message ?? error), duration: TOAST_MS });
    throw error;
  }
  const type = res.headers.get('Content-Type') ?? '';
  if (!res.ok || type.startsWith('application/json')) {
    let msg = res.statusText;
    try {
      msg = String(((await res.json()) as Envelope).msg ?? msg);
    } catch {
      // not an envelope: the status text says it
    }
    Message.error({ content: msg, duration: TOAST_MS });
    throw new Error(msg);
  }
  return { blob: await res.blob(), name: attachmentName(res.headers.get('Content-Disposition')) };
}
