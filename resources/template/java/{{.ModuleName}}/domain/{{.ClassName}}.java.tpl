{{- /*
  Entity of one table for MyBatis-Plus. Every "<" of Java code is written as
  the unicode escape \u003c, which javac reads as "<": see README.md. Column
  and table names go into the annotations through sqlName (quoted when SQL
  needs it) and javaStr; field and accessor names through javaName,
  javaGetter and javaSetter. A single key column is the @TableId; the
  columns of a composite key are plain fields, as MyBatis-Plus knows one key
  column only (the controller addresses rows by all of them).
*/ -}}
{{- $keyed := false}}{{$composite := false -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{if $keyed}}{{$composite = true}}{{end}}{{$keyed = true}}{{end}}{{end -}}
{{- $hasDate := false}}{{$hasDecimal := false}}{{$hasRequired := false}}{{$hasNotBlank := false}}{{$hasRenamed := false}}{{$logical := "" -}}
{{- range .Columns}}
{{- $default := and .ColumnDefault (ne .ColumnDefault "NULL")}}
{{- if eq .JavaType "Date"}}{{$hasDate = true}}{{end}}
{{- if eq .JavaType "BigDecimal"}}{{$hasDecimal = true}}{{end}}
{{- if and (eq .IsRequired "1") (ne .ColumnKey "PRI") (not $default)}}{{if eq .JavaType "String"}}{{$hasNotBlank = true}}{{else}}{{$hasRequired = true}}{{end}}{{end}}
{{- if ne (javaName .JsonField) .JsonField}}{{$hasRenamed = true}}{{end}}
{{- if and $.LogicalDelete (eq .ColumnName $.LogicalDeleteColumn)}}{{$logical = .ColumnName}}{{end}}
{{- end -}}
package {{javaPackage .PackageName .ModuleName "domain"}};
{{if and $keyed (not $composite)}}
import com.baomidou.mybatisplus.annotation.IdType;
{{- end}}
import com.baomidou.mybatisplus.annotation.TableField;
{{- if and $keyed (not $composite)}}
import com.baomidou.mybatisplus.annotation.TableId;
{{- end}}
{{- if $logical}}
import com.baomidou.mybatisplus.annotation.TableLogic;
{{- end}}
import com.baomidou.mybatisplus.annotation.TableName;
{{- if $hasRenamed}}
import com.fasterxml.jackson.annotation.JsonProperty;
{{- end}}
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
@TableName("{{javaStr (sqlName .TbName)}}")
public class {{.ClassName}} implements Serializable {

    private static final long serialVersionUID = 1L;
{{range .Columns}}
{{- $default := and .ColumnDefault (ne .ColumnDefault "NULL")}}
{{- $field := javaName .JsonField}}
    /** {{with .ColumnComment}}{{.}}{{else}}{{.ColumnName}}{{end}} */
{{- if and (eq .ColumnKey "PRI") (not $composite)}}
    @TableId(value = "{{javaStr (sqlName .ColumnName)}}", type = {{if or (eq .JavaType "Long") (eq .JavaType "Integer")}}IdType.AUTO{{else}}IdType.INPUT{{end}})
{{- else}}
    @TableField("{{javaStr (sqlName .ColumnName)}}")
{{- end}}
{{- if eq .ColumnName $logical}}
    @TableLogic
{{- end}}
{{- if and (eq .IsRequired "1") (ne .ColumnKey "PRI") (not $default)}}
{{- if eq .JavaType "String"}}
    @NotBlank
{{- else}}
    @NotNull
{{- end}}
{{- end}}
{{- if eq .JavaType "Date"}}
    @DateTimeFormat(pattern = "yyyy-MM-dd HH:mm:ss")
{{- end}}
{{- if ne $field .JsonField}}
    @JsonProperty("{{javaStr .JsonField}}")
{{- end}}
    private {{.JavaType}} {{$field}};
{{end}}
{{- range .Columns}}
{{- $field := javaName .JsonField}}
    public {{.JavaType}} {{javaGetter .GoField}}() {
        return {{$field}};
    }

    public void {{javaSetter .GoField}}({{.JavaType}} {{$field}}) {
        this.{{$field}} = {{$field}};
    }
{{end -}}
}
