{{- /*
  REST controller of one table, serving the same routes as the Go code. A
  single key is the path parameter; a composite key is matched column by
  column (get: query parameters; delete: a JSON list of key objects); a
  table without a key has the list only.
*/ -}}
{{- $keyed := false}}{{$composite := false}}{{$pk := false}}{{$keyNames := "" -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
{{- if $keyed}}{{$composite = true}}{{$keyNames = print $keyNames ", "}}{{end}}
{{- $keyed = true}}{{$pk = .}}{{$keyNames = print $keyNames .ColumnName}}
{{- end}}{{end -}}
{{- if not $keyed}}{{warn "table \"" .TbName "\" has no primary key: its code only lists and queries rows (no get, add, update or delete)"}}{{end -}}
{{- if $composite}}{{warn "table \"" .TbName "\" has a composite primary key (" $keyNames "): its code reads, updates and deletes a row by all of these columns"}}{{end -}}
{{- $single := and $keyed (not $composite) -}}
package {{javaPackage .PackageName .ModuleName "controller"}};

{{if $composite -}}
import com.baomidou.mybatisplus.core.conditions.query.LambdaQueryWrapper;
{{end -}}
import com.baomidou.mybatisplus.core.metadata.IPage;
{{- if $composite}}
import com.baomidou.mybatisplus.core.toolkit.Wrappers;
{{- end}}
{{- if $keyed}}
import jakarta.validation.Valid;
{{- end}}
{{- if and $single (eq $pk.JavaType "Date")}}
import org.springframework.format.annotation.DateTimeFormat;
{{- end}}
{{- if $keyed}}
import org.springframework.web.bind.annotation.DeleteMapping;
{{- end}}
import org.springframework.web.bind.annotation.GetMapping;
{{- if $single}}
import org.springframework.web.bind.annotation.PathVariable;
{{- end}}
{{- if $keyed}}
import org.springframework.web.bind.annotation.PostMapping;
import org.springframework.web.bind.annotation.PutMapping;
import org.springframework.web.bind.annotation.RequestBody;
{{- end}}
import org.springframework.web.bind.annotation.RequestMapping;
import org.springframework.web.bind.annotation.RequestParam;
import org.springframework.web.bind.annotation.RestController;

import java.util.LinkedHashMap;
{{- if $keyed}}
import java.util.List;
{{- end}}
import java.util.Map;
{{- if and $single (eq $pk.JavaType "Date")}}
import java.util.Date;
{{- end}}

import {{javaPackage .PackageName .ModuleName "domain"}}.{{.ClassName}};
import {{javaPackage .PackageName .ModuleName "service"}}.I{{.ClassName}}Service;

/**
 * HTTP routes of table {{.TbName}}. Answers are {"code":200,"msg":"ok","data":...}.
{{- if not $keyed}}
 * The table has no primary key, so its rows are only listed.
{{- end}}
 *
 * @author {{with .FuncAuthor}}{{.}}{{else}}vintrel{{end}}
 */
@RestController
@RequestMapping("/api/{{javaStr .ModuleName}}/{{javaStr .FuncName}}")
public class {{.ClassName}}Controller {

    private final I{{.ClassName}}Service service;

    public {{.ClassName}}Controller(I{{.ClassName}}Service service) {
        this.service = service;
    }

    /** One page of rows: {"list": [...], "total": n}. */
    @GetMapping
    public Map\u003cString, Object> list(@RequestParam(defaultValue = "1") long pageIndex,
                                    @RequestParam(defaultValue = "10") long pageSize,
                                    {{.ClassName}} query) {
        IPage\u003c{{.ClassName}}> page = service.page{{.ClassName}}(pageIndex, pageSize, query);
        Map\u003cString, Object> data = new LinkedHashMap\u003c>();
        data.put("list", page.getRecords());
        data.put("total", page.getTotal());
        return ok(data);
    }
{{- if $single}}
{{- $date := eq $pk.JavaType "Date"}}

    /** The row whose key is id. */
    @GetMapping("/{id}")
    public Map\u003cString, Object> get(@PathVariable("id") {{if $date}}@DateTimeFormat(pattern = "yyyy-MM-dd HH:mm:ss") {{end}}{{$pk.JavaType}} id) {
        return ok(service.getById(id));
    }

    /** Inserts the row; the answer carries its new key. */
    @PostMapping
    public Map\u003cString, Object> add(@Valid @RequestBody {{.ClassName}} row) {
        service.save(row);
        return ok(row);
    }

    /** Writes the non-null fields of the row with the same key. */
    @PutMapping
    public Map\u003cString, Object> update(@Valid @RequestBody {{.ClassName}} row) {
        service.updateById(row);
        return ok(row);
    }

    /** Deletes the rows whose keys are listed, comma-separated. */
    @DeleteMapping("/{ids}")
    public Map\u003cString, Object> remove(@PathVariable("ids") {{if $date}}@DateTimeFormat(pattern = "yyyy-MM-dd HH:mm:ss") {{end}}List\u003c{{$pk.JavaType}}> ids) {
        service.removeByIds(ids);
        return ok(null);
    }
{{- else if $composite}}

    /** The condition on the key columns{{range .Columns}}{{if eq .ColumnKey "PRI"}} {{.ColumnName}}{{end}}{{end}} of key. */
    private static LambdaQueryWrapper\u003c{{.ClassName}}> byKey({{.ClassName}} key) {
        LambdaQueryWrapper\u003c{{.ClassName}}> w = Wrappers.lambdaQuery();
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
        w.eq({{$.ClassName}}::{{javaGetter .GoField}}, key.{{javaGetter .GoField}}());
{{- end}}{{end}}
        return w;
    }

    /** The row whose key columns hold the values of the query parameters of the same names. */
    @GetMapping("/key")
    public Map\u003cString, Object> get({{.ClassName}} key) {
        return ok(service.getOne(byKey(key)));
    }

    /** Inserts the row. */
    @PostMapping
    public Map\u003cString, Object> add(@Valid @RequestBody {{.ClassName}} row) {
        service.save(row);
        return ok(row);
    }

    /** Writes the non-null fields of the row with the same key columns. */
    @PutMapping
    public Map\u003cString, Object> update(@Valid @RequestBody {{.ClassName}} row) {
        service.update(row, byKey(row));
        return ok(row);
    }

    /** Deletes the rows whose key columns hold the values of one of the listed keys. */
    @DeleteMapping
    public Map\u003cString, Object> remove(@RequestBody List\u003c{{.ClassName}}> keys) {
        for ({{.ClassName}} key : keys) {
            service.remove(byKey(key));
        }
        return ok(null);
    }
{{- end}}

    private static Map\u003cString, Object> ok(Object data) {
        Map\u003cString, Object> body = new LinkedHashMap\u003c>();
        body.put("code", 200);
        body.put("msg", "ok");
        body.put("data", data);
        return body;
    }
}
