// Direct calls to the program's API, used to prepare and to check what the
// pages did. Every answer is the envelope {code, data, msg}.

export function createApi(base) {
  async function send(method, path, { query, form, json } = {}) {
    const url = new URL(base + path);
    for (const [k, v] of Object.entries(query ?? {})) if (v !== undefined && v !== null) url.searchParams.set(k, String(v));
    const init = { method, headers: {} };
    if (form) {
      init.body = new URLSearchParams(Object.entries(form).filter(([, v]) => v !== undefined && v !== null).map(([k, v]) => [k, String(v)]));
      init.headers['Content-Type'] = 'application/x-www-form-urlencoded';
    } else if (json !== undefined) {
      init.body = JSON.stringify(json);
      init.headers['Content-Type'] = 'application/json';
    }
    const res = await fetch(url, init);
    const text = await res.text();
    let body = null;
    try {
      body = JSON.parse(text);
    } catch {
      // not an envelope
    }
    return { status: res.status, body, text };
  }

  /** POSTs and returns the envelope; throws unless code is 200. */
  async function ok(path, options) {
    const res = await send('POST', path, options);
    if (!res.body || res.body.code !== 200) throw new Error(`${path} failed: ${res.status} ${res.text.slice(0, 300)}`);
    return res.body;
  }

  return {
    send,
    ok,
    listDB: async () => (await ok('/api/tools/listDB')).data ?? [],
    saveDB: async (profile) => (await ok('/api/tools/saveDB', { form: profile })).data,
    delConn: (id) => ok('/api/tools/delConn', { query: { id } }),
    listSysTable: async (dbId, extra = {}) => (await ok('/api/tools/listSysTable', { query: { dbId, pageSize: 500, ...extra } })).data,
    tableInfo: async (id) => (await ok('/api/tools/getSysTableInfo', { query: { id } })).data,
    importTable: (dbId, tables) => ok('/api/tools/importTable', { query: { dbId, tables } }),
    clearSysTable: () => ok('/api/tools/clearSysTable'),
  };
}
