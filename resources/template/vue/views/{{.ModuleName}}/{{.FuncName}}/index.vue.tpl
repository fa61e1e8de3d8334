{{- /*
  List page of one table (Vue 3, Arco Design): query form from IsQuery and
  QueryType, table columns from IsList, dictionary labels from DictType,
  paging, batch delete, and the edit dialog of {{.ClassName}}Form.vue. Rows
  of a composite key are told apart by all key columns; a table without a
  key is only listed, and {{.ClassName}}Form.vue shows one row.
  Values printed inside <script> are always inside JS string literals: see
  README.md.
*/ -}}
{{- $keyed := false}}{{$composite := false}}{{$pk := false}}{{$keyNames := "" -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
{{- if $keyed}}{{$composite = true}}{{$keyNames = print $keyNames ", "}}{{end}}
{{- $keyed = true}}{{$pk = .}}{{$keyNames = print $keyNames .ColumnName}}
{{- end}}{{end -}}
{{- if not $keyed}}{{warn "table \"" .TbName "\" has no primary key: its code only lists and queries rows (no get, add, update or delete)"}}{{end -}}
{{- if $composite}}{{warn "table \"" .TbName "\" has a composite primary key (" $keyNames "): its code reads, updates and deletes a row by all of these columns"}}{{end -}}
<template>
  <div class="table-page">
    <a-form :model="query" layout="inline" class="query-form">
{{- range .Columns}}{{if eq .IsQuery "1"}}
      <a-form-item field="{{.JsonField}}" label="{{with .ColumnComment}}{{.}}{{else}}{{.JsonField}}{{end}}">
{{- if or .DictType (eq .HtmlType "select" "radio" "checkbox")}}
        <a-select v-model="query['{{.JsonField}}']" :options="dicts['{{.JsonField}}'] ?? []" allow-clear placeholder="请选择" style="width: 180px" />
{{- else if eq .HtmlType "datetime"}}
        <a-date-picker v-model="query['{{.JsonField}}']" show-time value-format="YYYY-MM-DD HH:mm:ss" style="width: 200px" />
{{- else}}
        <a-input v-model="query['{{.JsonField}}']" allow-clear placeholder="请输入" style="width: 180px" @press-enter="search" />
{{- end}}
      </a-form-item>
{{- end}}{{end}}
      <a-form-item>
        <a-space>
          <a-button type="primary" @click="search">查询</a-button>
          <a-button @click="reset">重置</a-button>
        </a-space>
      </a-form-item>
    </a-form>

{{- if $keyed}}

    <a-space class="action-bar">
      <a-button type="primary" @click="openAdd">新增</a-button>
      <a-popconfirm content="确定删除选中的记录吗？" @ok="removeSelected">
        <a-button status="danger" :disabled="selectedKeys.length === 0">删除</a-button>
      </a-popconfirm>
    </a-space>
{{- end}}

    <a-table
{{- if $keyed}}
      v-model:selected-keys="selectedKeys"
      row-key="{{if $composite}}rowKey{{else}}{{$pk.JsonField}}{{end}}"
{{- end}}
      :data="rows"
      :loading="loading"
      :pagination="pagination"
{{- if $keyed}}
      :row-selection="{ type: 'checkbox', showCheckedAll: true }"
{{- end}}
      @page-change="onPageChange"
      @page-size-change="onPageSizeChange"
    >
      <template #columns>
{{- range .Columns}}{{if eq .IsList "1"}}
        <a-table-column title="{{with .ColumnComment}}{{.}}{{else}}{{.JsonField}}{{end}}" data-index="{{.JsonField}}">
{{- if .DictType}}
          <template #cell="{ record }"><span v-text="dictLabel('{{.JsonField}}', record['{{.JsonField}}'])"></span></template>
{{- else if eq .HtmlType "datetime"}}
          <template #cell="{ record }"><span v-text="formatTime(record['{{.JsonField}}'])"></span></template>
{{- end}}
        </a-table-column>
{{- end}}{{end}}
        <a-table-column title="操作" :width="140">
          <template #cell="{ record }">
            <a-space>
{{- if $keyed}}
              <a-button type="text" size="small" @click="openEdit(record)">修改</a-button>
              <a-popconfirm content="确定删除这条记录吗？" @ok="remove([record])">
                <a-button type="text" status="danger" size="small">删除</a-button>
              </a-popconfirm>
{{- else}}
              <a-button type="text" size="small" @click="openEdit(record)">查看</a-button>
{{- end}}
            </a-space>
          </template>
        </a-table-column>
      </template>
    </a-table>

    <edit-form v-model:visible="formVisible" :row="editing" :dicts="dicts" @saved="load" />
  </div>
</template>

<script setup lang="ts">
import { onMounted, reactive, ref } from 'vue';
import { Message } from '@arco-design/web-vue';
import * as api from '@/api/{{.ModuleName}}/{{.FuncName}}';
import EditForm from './{{.ClassName}}Form.vue';

// Dictionary type of each column that shows dictionary labels.
const dictTypes: Record<string, string> = {
{{- range .Columns}}{{if .DictType}}
  '{{.JsonField}}': '{{.DictType}}',
{{- end}}{{end}}
};

{{- if $composite}}

// A row of the table with the text that tells it apart from the others.
type ListRow = api.Row & { rowKey: string };
{{- end}}

const query = reactive<Record<string, string | undefined>>({});
const rows = ref<{{if $composite}}ListRow{{else}}api.Row{{end}}[]>([]);
const loading = ref(false);
{{- if $keyed}}
const selectedKeys = ref<(string | number)[]>([]);
{{- end}}
const pagination = reactive({ current: 1, pageSize: 10, total: 0, showTotal: true, showPageSize: true });
const dicts = reactive<Record<string, api.Option[]>>({});
const formVisible = ref(false);
const editing = ref<api.Row | null>(null);

async function load() {
  loading.value = true;
  try {
    const page = await api.list({ ...query, pageIndex: pagination.current, pageSize: pagination.pageSize });
{{- if $composite}}
    rows.value = (page.list ?? []).map((row) => ({ ...row, rowKey: JSON.stringify(keyOf(row)) }));
{{- else}}
    rows.value = page.list ?? [];
{{- end}}
    pagination.total = page.total ?? 0;
  } catch (e) {
    Message.error((e as Error).message);
  } finally {
    loading.value = false;
  }
}

async function loadDicts() {
  const entries = Object.entries(dictTypes);
  await Promise.all(
    entries.map(async ([field, dictType]) => {
      dicts[field] = await api.dictOptions(dictType);
    }),
  );
}

function dictLabel(field: string, value: unknown) {
  const hit = (dicts[field] ?? []).find((o) => String(o.value) === String(value));
  return hit ? hit.label : String(value ?? '');
}

function formatTime(value: unknown) {
  if (!value) return '';
  const d = new Date(String(value));
  return Number.isNaN(d.getTime()) ? String(value) : d.toLocaleString();
}

function search() {
  pagination.current = 1;
  load();
}

function reset() {
  Object.keys(query).forEach((k) => {
    query[k] = undefined;
  });
  search();
}

function onPageChange(current: number) {
  pagination.current = current;
  load();
}

function onPageSizeChange(size: number) {
  pagination.pageSize = size;
  search();
}

{{- if $keyed}}

function openAdd() {
  editing.value = null;
  formVisible.value = true;
}
{{- end}}

function openEdit(row: api.Row) {
  editing.value = { ...row };
  formVisible.value = true;
}
{{- if $composite}}

// The key columns of a row.
function keyOf(row: api.Row): api.Key {
  return {
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
    '{{.JsonField}}': row['{{.JsonField}}'],
{{- end}}{{end}}
  };
}

async function remove(list: api.Row[]) {
  if (list.length === 0) return;
  try {
    await api.remove(list.map(keyOf));
    Message.success('删除成功');
    selectedKeys.value = [];
    load();
  } catch (e) {
    Message.error((e as Error).message);
  }
}

function removeSelected() {
  remove(rows.value.filter((row) => selectedKeys.value.includes(row.rowKey)));
}
{{- else if $keyed}}

async function remove(list: api.Row[]) {
  const ids = list.map((row) => row['{{$pk.JsonField}}']).filter((id): id is NonNullable<typeof id> => id !== undefined);
  if (ids.length === 0) return;
  try {
    await api.remove(ids);
    Message.success('删除成功');
    selectedKeys.value = [];
    load();
  } catch (e) {
    Message.error((e as Error).message);
  }
}

function removeSelected() {
  remove(rows.value.filter((row) => selectedKeys.value.includes(row['{{$pk.JsonField}}'] as string | number)));
}
{{- end}}

onMounted(() => {
  loadDicts().catch((e) => Message.error((e as Error).message));
  load();
});
</script>

<style scoped>
.table-page {
  padding: 16px;
}

.query-form {
  margin-bottom: 8px;
}

.action-bar {
  margin-bottom: 12px;
}
</style>
