// Code generated for table {{.TbName}}. {{.TableComment}}
package {{.PackageName}}

import (
	"time"

	"gorm.io/gorm"
)

// {{.ClassName}} {{.TableComment}}
type {{.ClassName}} struct {
{{- range .Columns}}
	{{.GoField}} {{.GoType}} `json:"{{.JsonField}}" gorm:"column:{{.ColumnName}};{{if eq .ColumnKey "PRI"}}primaryKey;{{end}}type:{{.ColumnType}};comment:{{.ColumnComment}}"` // {{.ColumnComment}}
{{- end}}
}

// TableName is the table {{.ClassName}} lives in.
func ({{.ClassName}}) TableName() string {
	return "{{.TbName}}"
}

// {{.ClassName}}Query holds the conditions of the {{.FuncName}} list.
type {{.ClassName}}Query struct {
	PageIndex int `form:"pageIndex"`
	PageSize  int `form:"pageSize"`
{{- range .Columns}}{{if .Query}}
	{{.GoField}} {{.GoType}} `form:"{{.JsonField}}" search:"type:{{.QueryType}};column:{{.ColumnName}};table:{{$.TbName}}"`
{{- end}}{{end}}
}

// Where{{.ClassName}} applies the query to db.
func Where{{.ClassName}}(q *{{.ClassName}}Query, db *gorm.DB) *gorm.DB {
{{- range $i, $c := .Columns}}{{if $c.Query}}
	if q.{{$c.GoField}} != {{if eq $c.GoType "string"}}""{{else}}0{{end}} { // {{$i}}
		db = db.Where("{{$c.ColumnName}} {{if eq $c.QueryType "LIKE"}}LIKE ?{{else}}= ?{{end}}", {{if eq $c.QueryType "LIKE"}}"%"+q.{{$c.GoField}}+"%"{{else}}q.{{$c.GoField}}{{end}})
	}
{{- end}}{{end}}
	return db
}

// Insert{{.ClassName}} stores a new row; {{len .Columns}} columns, {{.PkColumn}} is the key.
func Insert{{.ClassName}}(db *gorm.DB, m *{{.ClassName}}) error {
	m.CreatedAt = time.Now()
	return db.Create(m).Error
}

/*
 * Java entity for {{.TbName}}
 * @author {{.FuncAuthor}}
 */
@Data
@TableName("{{.TbName}}")
public class {{.ClassName}} implements Serializable {
{{- range .Columns}}
    /** {{.ColumnComment}}{{if .ColumnDefault}} (default {{.ColumnDefault}}){{end}} */
{{- if eq .ColumnKey "PRI"}}
    @TableId(value = "{{.ColumnName}}", type = IdType.AUTO)
{{- else}}
    @TableField("{{.ColumnName}}")
{{- end}}{{if eq .IsRequired "1"}}
    @NotNull(message = "{{.ColumnComment}} is required")
{{- end}}
    private {{.JavaType}} {{.JsonField}};
{{- end}}
}
