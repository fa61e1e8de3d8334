{{- $importPath := .ModuleName}}{{with .PackageName}}{{$importPath = print . "/" $.ModuleName}}{{end -}}
// Package router mounts the HTTP routes of module {{.ModuleName}}.
package router

import (
	"github.com/gin-gonic/gin"
	"github.com/jinzhu/gorm"

	"{{$importPath}}/api"
	"{{$importPath}}/service"
)

// Register{{.ClassName}}Routes mounts the routes of table {{.TbName}} below
// group, under /{{.FuncName}}; with the group at /api/{{.ModuleName}} they are
// the routes the generated web page calls:
//
//	GET    /api/{{.ModuleName}}/{{.FuncName}}?pageIndex=1&pageSize=10&...  list
//	GET    /api/{{.ModuleName}}/{{.FuncName}}/:id                          one row
//	POST   /api/{{.ModuleName}}/{{.FuncName}}                              create (JSON body)
//	PUT    /api/{{.ModuleName}}/{{.FuncName}}                              update (JSON body)
//	DELETE /api/{{.ModuleName}}/{{.FuncName}}/:ids                         delete (ids comma-separated)
func Register{{.ClassName}}Routes(group *gin.RouterGroup, db *gorm.DB) {
	h := &api.{{.ClassName}}Api{Service: service.New{{.ClassName}}Service(db)}
	r := group.Group("/{{.FuncName}}")
	r.GET("", h.List)
	r.GET("/:id", h.Get)
	r.POST("", h.Create)
	r.PUT("", h.Update)
	r.DELETE("/:ids", h.Delete)
}
