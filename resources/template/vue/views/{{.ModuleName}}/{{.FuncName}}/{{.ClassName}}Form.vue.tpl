{{- /*
  Add/edit dialog of one table (Vue 3, Arco Design): one form item per column
  with IsInsert or IsEdit (a single integer key is left to the database; key
  columns are fixed while a row is edited), the control from HtmlType and
  DictType, required rules from IsRequired (not for columns with a default).
  A table without a key gets a dialog that shows one row.
*/ -}}
{{- $keyed := false}}{{$composite := false}}{{$pk := false -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{if $keyed}}{{$composite = true}}{{end}}{{$keyed = true}}{{$pk = .}}{{end}}{{end -}}
{{- if not $keyed -}}
<template>
  <a-modal :visible="visible" title="{{with .TableComment}}{{.}}{{else}}{{.ClassName}}{{end}}" :footer="false" unmount-on-close @cancel="close">
    <a-descriptions :column="1" bordered>
{{- range .Columns}}
      <a-descriptions-item label="{{with .ColumnComment}}{{.}}{{else}}{{.JsonField}}{{end}}"><span v-text="shown(row?.['{{.JsonField}}'])"></span></a-descriptions-item>
{{- end}}
    </a-descriptions>
  </a-modal>
</template>

<script setup lang="ts">
import type * as api from '@/api/{{.ModuleName}}/{{.FuncName}}';

defineProps<{
  visible: boolean;
  row: api.Row | null;
  dicts: Record<string, api.Option[]>;
}>();

const emit = defineEmits<{
  (e: 'update:visible', visible: boolean): void;
  (e: 'saved'): void;
}>();

function close() {
  emit('update:visible', false);
}

function shown(value: unknown) {
  return value === undefined || value === null ? '' : String(value);
}
</script>
{{- else -}}
<template>
  <a-modal :visible="visible" :title="title" :on-before-ok="submit" unmount-on-close @cancel="close" @ok="close">
    <a-form ref="formRef" :model="form" :rules="rules" auto-label-width>
{{- range .Columns}}
{{- $auto := and (not $composite) (eq .ColumnName $pk.ColumnName) (or (eq .IsIncrement "1") (eq .GoType "int" "int64")) -}}
{{- if and (or (eq .IsInsert "1") (eq .IsEdit "1")) (not $auto)}}
      <a-form-item field="{{.JsonField}}" label="{{with .ColumnComment}}{{.}}{{else}}{{.JsonField}}{{end}}"{{if eq .ColumnKey "PRI"}} :disabled="!!row"{{end}}>
{{- if eq .HtmlType "select"}}
        <a-select v-model="form['{{.JsonField}}']" :options="dicts['{{.JsonField}}'] ?? []" allow-clear placeholder="请选择" />
{{- else if eq .HtmlType "radio"}}
        <a-radio-group v-model="form['{{.JsonField}}']" :options="dicts['{{.JsonField}}'] ?? []" />
{{- else if eq .HtmlType "textarea"}}
        <a-textarea v-model="form['{{.JsonField}}']" placeholder="请输入" :auto-size="{ minRows: 3 }" />
{{- else if eq .HtmlType "datetime"}}
        <a-date-picker v-model="form['{{.JsonField}}']" show-time value-format="YYYY-MM-DDTHH:mm:ssZ" style="width: 100%" />
{{- else if eq .GoType "int" "int64" "float64"}}
        <a-input-number v-model="form['{{.JsonField}}']" placeholder="请输入" />
{{- else if .DictType}}
        <a-select v-model="form['{{.JsonField}}']" :options="dicts['{{.JsonField}}'] ?? []" allow-clear placeholder="请选择" />
{{- else}}
        <a-input v-model="form['{{.JsonField}}']" allow-clear placeholder="请输入" />
{{- end}}
      </a-form-item>
{{- end}}
{{- end}}
    </a-form>
  </a-modal>
</template>

<script setup lang="ts">
import { computed, reactive, ref, watch } from 'vue';
import { Message } from '@arco-design/web-vue';
import type { FieldRule, FormInstance } from '@arco-design/web-vue';
import * as api from '@/api/{{.ModuleName}}/{{.FuncName}}';

const props = defineProps<{
  visible: boolean;
  row: api.Row | null;
  dicts: Record<string, api.Option[]>;
}>();

const emit = defineEmits<{
  (e: 'update:visible', visible: boolean): void;
  (e: 'saved'): void;
}>();

const formRef = ref<FormInstance>();
const form = reactive<api.Row>({});
const title = computed(() => (props.row ? '修改' : '新增') + '{{with .TableComment}}{{.}}{{else}}{{.ClassName}}{{end}}');

const rules: Record<string, FieldRule[]> = {
{{- range .Columns}}{{if and (eq .IsRequired "1") (or (eq .IsInsert "1") (eq .IsEdit "1")) (ne .ColumnKey "PRI") (not (and .ColumnDefault (ne .ColumnDefault "NULL")))}}
  '{{.JsonField}}': [{ required: true, message: '{{with .ColumnComment}}{{.}}{{else}}{{.JsonField}}{{end}}不能为空' }],
{{- end}}{{end}}
};

// Each opening starts from the row being edited, or from an empty form.
watch(
  () => props.visible,
  (open) => {
    if (!open) return;
    const fields = form as unknown as Record<string, unknown>;
    Object.keys(fields).forEach((k) => {
      delete fields[k];
    });
    Object.assign(form, props.row ?? {});
  },
);

function close() {
  emit('update:visible', false);
}

async function submit() {
  const errors = await formRef.value?.validate();
  if (errors) return false;
  try {
    if (props.row) {
      await api.update(form);
    } else {
      await api.add(form);
    }
    Message.success('保存成功');
    emit('saved');
    return true;
  } catch (e) {
    Message.error((e as Error).message);
    return false;
  }
}
</script>
{{- end}}
