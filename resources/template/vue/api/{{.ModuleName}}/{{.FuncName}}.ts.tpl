{{- /*
  REST calls of one table for the generated pages. This file is template
  text in HTML context, so it is written without any "<" (no generic type
  arguments): see README.md. A table with a composite key is addressed by
  Key objects; one without a key is only listed.
*/ -}}
{{- $keyed := false}}{{$composite := false -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{if $keyed}}{{$composite = true}}{{end}}{{$keyed = true}}{{end}}{{end -}}
// REST calls of table {{.TbName}}: list{{if $keyed}}, read, add,
// update and remove{{end}} rows, and the options of dictionary types. The generated
// Go and Java backends serve these routes below /api/{{.ModuleName}}/{{.FuncName}};
// every answer is { code, msg, data } with code 200 on success.
import axios from 'axios';

const base = '/api/{{.ModuleName}}/{{.FuncName}}';

// One row of {{.TbName}}.
export interface Row {
{{- range .Columns}}
  '{{.JsonField}}'?: {{template "tsType" .}};
{{- end}}
}
{{- if $composite}}

// The key of one row: its key columns.
export interface Key {
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
  '{{.JsonField}}'?: {{template "tsType" .}};
{{- end}}{{end}}
}
{{- end}}

// The filters of the list and the page asked for.
export interface Query {
  pageIndex: number;
  pageSize: number;
{{- range .Columns}}{{if eq .IsQuery "1"}}
  '{{.JsonField}}'?: string;
{{- end}}{{end}}
}

export interface Page {
  list: Row[];
  total: number;
}

export interface Option {
  label: string;
  value: string;
}

interface Reply {
  code: number;
  msg: string;
  data: unknown;
}

// The data of a successful answer; a failed one becomes an Error with its message.
function unwrap(reply: Reply) {
  if (reply.code !== 200) {
    throw new Error(reply.msg);
  }
  return reply.data;
}

export async function list(query: Query) {
  const res = await axios.get(base, { params: query });
  return unwrap(res.data) as Page;
}
{{- if and $keyed (not $composite)}}

export async function get(id: string | number) {
  const res = await axios.get(base + '/' + encodeURIComponent(String(id)));
  return unwrap(res.data) as Row;
}
{{- else if $composite}}

export async function get(key: Key) {
  const res = await axios.get(base + '/key', { params: key });
  return unwrap(res.data) as Row;
}
{{- end}}
{{- if $keyed}}

export async function add(row: Row) {
  const res = await axios.post(base, row);
  return unwrap(res.data) as Row;
}

export async function update(row: Row) {
  const res = await axios.put(base, row);
  return unwrap(res.data) as Row;
}
{{- end}}
{{- if and $keyed (not $composite)}}

export async function remove(ids: (string | number)[]) {
  const res = await axios.delete(base + '/' + ids.map((id) => encodeURIComponent(String(id))).join(','));
  unwrap(res.data);
}
{{- else if $composite}}

export async function remove(keys: Key[]) {
  const res = await axios.delete(base, { data: keys });
  unwrap(res.data);
}
{{- end}}

// Label and value pairs of a dictionary type, served by the application's
// dictionary endpoint.
export async function dictOptions(dictType: string) {
  const res = await axios.get('/api/dict/data', { params: { dictType } });
  return (unwrap(res.data) ?? []) as Option[];
}
{{- /* The column's TypeScript type from the import's type rules; columns
  imported before the rules gave one derive it from the Go type. */ -}}
{{- define "tsType"}}{{with .TsType}}{{.}}{{else}}{{if eq .GoType "int" "int64" "int32" "int16" "int8" "uint" "uint64" "uint32" "float64" "float32"}}number{{else if eq .GoType "bool"}}boolean{{else}}string{{end}}{{end}}{{end}}
