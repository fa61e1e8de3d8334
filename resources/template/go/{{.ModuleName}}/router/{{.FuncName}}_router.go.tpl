{{- $cls := goName .ClassName -}}
{{- $keyed := false}}{{$composite := false -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{if $keyed}}{{$composite = true}}{{end}}{{$keyed = true}}{{end}}{{end -}}
{{- $importPath := .ModuleName}}{{with .PackageName}}{{$importPath = print . "/" $.ModuleName}}{{end -}}
// Package router mounts the HTTP routes of module {{.ModuleName}}.
package router

import (
	"github.com/gin-gonic/gin"
	"github.com/jinzhu/gorm"

	"{{goStr $importPath}}/api"
	"{{goStr $importPath}}/service"
)

// Register{{$cls}}Routes mounts the routes of table {{.TbName}} below
// group, under /{{.FuncName}}; with the group at /api/{{.ModuleName}} they are
// the routes the generated web page calls:
//
//	GET    /api/{{.ModuleName}}/{{.FuncName}}?pageIndex=1&pageSize=10&...  list
{{- if and $keyed (not $composite)}}
//	GET    /api/{{.ModuleName}}/{{.FuncName}}/:id                          one row
//	POST   /api/{{.ModuleName}}/{{.FuncName}}                              create (JSON body)
//	PUT    /api/{{.ModuleName}}/{{.FuncName}}                              update (JSON body)
//	DELETE /api/{{.ModuleName}}/{{.FuncName}}/:ids                         delete (ids comma-separated)
{{- else if $composite}}
//	GET    /api/{{.ModuleName}}/{{.FuncName}}/key?{{$first := true}}{{range .Columns}}{{if eq .ColumnKey "PRI"}}{{if not $first}}&{{end}}{{.JsonField}}=...{{$first = false}}{{end}}{{end}}  one row
//	POST   /api/{{.ModuleName}}/{{.FuncName}}                              create (JSON body)
//	PUT    /api/{{.ModuleName}}/{{.FuncName}}                              update (JSON body)
//	DELETE /api/{{.ModuleName}}/{{.FuncName}}                              delete (JSON body: list of keys)
{{- else}}
//
// Table {{.TbName}} has no primary key, so it is only listed.
{{- end}}
func Register{{$cls}}Routes(group *gin.RouterGroup, db *gorm.DB) {
	h := &api.{{$cls}}Api{Service: service.New{{$cls}}Service(db)}
	r := group.Group("/{{goStr .FuncName}}")
	r.GET("", h.List)
{{- if and $keyed (not $composite)}}
	r.GET("/:id", h.Get)
	r.POST("", h.Create)
	r.PUT("", h.Update)
	r.DELETE("/:ids", h.Delete)
{{- else if $composite}}
	r.GET("/key", h.Get)
	r.POST("", h.Create)
	r.PUT("", h.Update)
	r.DELETE("", h.Delete)
{{- end}}
}
