{{- /*
  Paged query of one table: a condition per query column, newest key first
  (every column of a composite key; no order without a key).
*/ -}}
package {{javaPackage .PackageName .ModuleName "service.impl"}};

import com.baomidou.mybatisplus.core.conditions.query.LambdaQueryWrapper;
import com.baomidou.mybatisplus.core.metadata.IPage;
import com.baomidou.mybatisplus.core.toolkit.Wrappers;
import com.baomidou.mybatisplus.extension.plugins.pagination.Page;
import com.baomidou.mybatisplus.extension.service.impl.ServiceImpl;
import org.springframework.stereotype.Service;

import {{javaPackage .PackageName .ModuleName "domain"}}.{{.ClassName}};
import {{javaPackage .PackageName .ModuleName "mapper"}}.{{.ClassName}}Mapper;
import {{javaPackage .PackageName .ModuleName "service"}}.I{{.ClassName}}Service;

/**
 * Operations on table {{.TbName}} through {{.ClassName}}Mapper.
 *
 * @author {{with .FuncAuthor}}{{.}}{{else}}vintrel{{end}}
 */
@Service
public class {{.ClassName}}ServiceImpl extends ServiceImpl\u003c{{.ClassName}}Mapper, {{.ClassName}}> implements I{{.ClassName}}Service {

    @Override
    public IPage\u003c{{.ClassName}}> page{{.ClassName}}(long pageIndex, long pageSize, {{.ClassName}} query) {
        LambdaQueryWrapper\u003c{{.ClassName}}> w = Wrappers.lambdaQuery();
{{- range .Columns}}{{if eq .IsQuery "1"}}
{{- $op := "eq" -}}
{{- if eq .QueryType "NE"}}{{$op = "ne"}}{{else if eq .QueryType "GT"}}{{$op = "gt"}}{{else if eq .QueryType "GTE"}}{{$op = "ge"}}{{else if eq .QueryType "LT"}}{{$op = "lt"}}{{else if eq .QueryType "LTE"}}{{$op = "le"}}{{else if eq .QueryType "LIKE"}}{{$op = "like"}}{{end}}
{{- $get := javaGetter .GoField}}
        w.{{$op}}(query.{{$get}}() != null{{if eq .JavaType "String"}} && !query.{{$get}}().isEmpty(){{end}}, {{$.ClassName}}::{{$get}}, query.{{$get}}());
{{- end}}{{end}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
        w.orderByDesc({{$.ClassName}}::{{javaGetter .GoField}});
{{- end}}{{end}}
        return page(new Page\u003c>(pageIndex, pageSize), w);
    }
}
