{{- $pk := index .Columns 0 -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{$pk = .}}{{end}}{{end -}}
package {{.PackageName}}.{{.ModuleName}}.controller;

import com.baomidou.mybatisplus.core.metadata.IPage;
import jakarta.validation.Valid;
import org.springframework.web.bind.annotation.DeleteMapping;
import org.springframework.web.bind.annotation.GetMapping;
import org.springframework.web.bind.annotation.PathVariable;
import org.springframework.web.bind.annotation.PostMapping;
import org.springframework.web.bind.annotation.PutMapping;
import org.springframework.web.bind.annotation.RequestBody;
import org.springframework.web.bind.annotation.RequestMapping;
import org.springframework.web.bind.annotation.RequestParam;
import org.springframework.web.bind.annotation.RestController;

import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import {{.PackageName}}.{{.ModuleName}}.domain.{{.ClassName}};
import {{.PackageName}}.{{.ModuleName}}.service.I{{.ClassName}}Service;

/**
 * HTTP routes of table {{.TbName}}. Answers are {"code":200,"msg":"ok","data":...}.
 *
 * @author {{with .FuncAuthor}}{{.}}{{else}}vintrel{{end}}
 */
@RestController
@RequestMapping("/api/{{.ModuleName}}/{{.FuncName}}")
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

    /** The row whose key is id. */
    @GetMapping("/{id}")
    public Map\u003cString, Object> get(@PathVariable("id") {{$pk.JavaType}} id) {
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
    public Map\u003cString, Object> remove(@PathVariable("ids") List\u003c{{$pk.JavaType}}> ids) {
        service.removeByIds(ids);
        return ok(null);
    }

    private static Map\u003cString, Object> ok(Object data) {
        Map\u003cString, Object> body = new LinkedHashMap\u003c>();
        body.put("code", 200);
        body.put("msg", "ok");
        body.put("data", data);
        return body;
    }
}
