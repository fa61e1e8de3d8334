{{- $pk := index .Columns 0 -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{$pk = .}}{{end}}{{end -}}
package {{.PackageName}}.{{.ModuleName}}.service.impl;

import com.baomidou.mybatisplus.core.conditions.query.LambdaQueryWrapper;
import com.baomidou.mybatisplus.core.metadata.IPage;
import com.baomidou.mybatisplus.core.toolkit.Wrappers;
import com.baomidou.mybatisplus.extension.plugins.pagination.Page;
import com.baomidou.mybatisplus.extension.service.impl.ServiceImpl;
import org.springframework.stereotype.Service;

import {{.PackageName}}.{{.ModuleName}}.domain.{{.ClassName}};
import {{.PackageName}}.{{.ModuleName}}.mapper.{{.ClassName}}Mapper;
import {{.PackageName}}.{{.ModuleName}}.service.I{{.ClassName}}Service;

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
        w.{{$op}}(query.get{{.GoField}}() != null{{if eq .JavaType "String"}} && !query.get{{.GoField}}().isEmpty(){{end}}, {{$.ClassName}}::get{{.GoField}}, query.get{{.GoField}}());
{{- end}}{{end}}
        w.orderByDesc({{.ClassName}}::get{{$pk.GoField}});
        return page(new Page\u003c>(pageIndex, pageSize), w);
    }
}
