{{- /*
  Entity of one table for MyBatis-Plus. Every "<" of Java code is written as
  the unicode escape \u003c, which javac reads as "<": see README.md.
*/ -}}
{{- $hasDate := false}}{{$hasDecimal := false}}{{$hasRequired := false}}{{$hasNotBlank := false}}{{$logical := "" -}}
{{- range .Columns}}
{{- if eq .JavaType "Date"}}{{$hasDate = true}}{{end}}
{{- if eq .JavaType "BigDecimal"}}{{$hasDecimal = true}}{{end}}
{{- if and (eq .IsRequired "1") (ne .ColumnKey "PRI")}}{{if eq .JavaType "String"}}{{$hasNotBlank = true}}{{else}}{{$hasRequired = true}}{{end}}{{end}}
{{- if and $.LogicalDelete (eq .ColumnName $.LogicalDeleteColumn)}}{{$logical = .ColumnName}}{{end}}
{{- end -}}
package {{.PackageName}}.{{.ModuleName}}.domain;

import com.baomidou.mybatisplus.annotation.IdType;
import com.baomidou.mybatisplus.annotation.TableField;
import com.baomidou.mybatisplus.annotation.TableId;
{{- if $logical}}
import com.baomidou.mybatisplus.annotation.TableLogic;
{{- end}}
import com.baomidou.mybatisplus.annotation.TableName;
{{- if $hasNotBlank}}
import jakarta.validation.constraints.NotBlank;
{{- end}}
{{- if $hasRequired}}
import jakarta.validation.constraints.NotNull;
{{- end}}
{{- if $hasDate}}
import org.springframework.format.annotation.DateTimeFormat;
{{- end}}

import java.io.Serializable;
{{- if $hasDecimal}}
import java.math.BigDecimal;
{{- end}}
{{- if $hasDate}}
import java.util.Date;
{{- end}}

/**
 * {{with .TableComment}}{{.}}{{else}}{{.ClassName}}{{end}}: one row of table {{.TbName}}.
 *
 * @author {{with .FuncAuthor}}{{.}}{{else}}vintrel{{end}}
 */
@TableName("{{.TbName}}")
public class {{.ClassName}} implements Serializable {

    private static final long serialVersionUID = 1L;
{{range .Columns}}
    /** {{with .ColumnComment}}{{.}}{{else}}{{.ColumnName}}{{end}} */
{{- if eq .ColumnKey "PRI"}}
    @TableId(value = "{{.ColumnName}}", type = {{if or (eq .JavaType "Long") (eq .JavaType "Integer")}}IdType.AUTO{{else}}IdType.INPUT{{end}})
{{- else}}
    @TableField("{{.ColumnName}}")
{{- end}}
{{- if eq .ColumnName $logical}}
    @TableLogic
{{- end}}
{{- if and (eq .IsRequired "1") (ne .ColumnKey "PRI")}}
{{- if eq .JavaType "String"}}
    @NotBlank
{{- else}}
    @NotNull
{{- end}}
{{- end}}
{{- if eq .JavaType "Date"}}
    @DateTimeFormat(pattern = "yyyy-MM-dd HH:mm:ss")
{{- end}}
    private {{.JavaType}} {{.JsonField}};
{{end}}
{{- range .Columns}}
    public {{.JavaType}} get{{.GoField}}() {
        return {{.JsonField}};
    }

    public void set{{.GoField}}({{.JavaType}} {{.JsonField}}) {
        this.{{.JsonField}} = {{.JsonField}};
    }
{{end -}}
}
