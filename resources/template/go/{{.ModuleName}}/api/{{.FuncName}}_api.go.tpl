{{- /*
  gin handlers of one table. Answers are {"code":200,"msg":"ok","data":...}
  or {"code":500,"msg":<error>,"data":null}, always with HTTP status 200.
*/ -}}
{{- $pk := index .Columns 0 -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{$pk = .}}{{end}}{{end -}}
{{- $importPath := .ModuleName}}{{with .PackageName}}{{$importPath = print . "/" $.ModuleName}}{{end -}}
{{- $intKey := or (eq $pk.GoType "int64") (eq $pk.GoType "int") -}}
// Package api holds the HTTP handlers of module {{.ModuleName}}.
package api

import (
	"net/http"
{{- if $intKey}}
	"strconv"
{{- end}}
	"strings"

	"github.com/gin-gonic/gin"

	"{{$importPath}}/model"
	"{{$importPath}}/service"
)

// {{.ClassName}}Api serves the rows of table {{.TbName}}.
type {{.ClassName}}Api struct {
	Service *service.{{.ClassName}}Service
}

func (a *{{.ClassName}}Api) reply(c *gin.Context, data interface{}, err error) {
	if err != nil {
		c.JSON(http.StatusOK, gin.H{"code": 500, "msg": err.Error(), "data": nil})
		return
	}
	c.JSON(http.StatusOK, gin.H{"code": 200, "msg": "ok", "data": data})
}

func (a *{{.ClassName}}Api) parseKey(text string) ({{$pk.GoType}}, error) {
{{- if eq $pk.GoType "int64"}}
	return strconv.ParseInt(text, 10, 64)
{{- else if eq $pk.GoType "int"}}
	return strconv.Atoi(text)
{{- else}}
	return text, nil
{{- end}}
}

// List answers {"list": [...], "total": n} for the filters and page in the query string.
func (a *{{.ClassName}}Api) List(c *gin.Context) {
	var q model.{{.ClassName}}Query
	if err := c.ShouldBindQuery(&q); err != nil {
		a.reply(c, nil, err)
		return
	}
	list, total, err := a.Service.List(&q)
	a.reply(c, gin.H{"list": list, "total": total}, err)
}

// Get answers the row whose key is the path parameter id.
func (a *{{.ClassName}}Api) Get(c *gin.Context) {
	id, err := a.parseKey(c.Param("id"))
	if err != nil {
		a.reply(c, nil, err)
		return
	}
	m, err := a.Service.Get(id)
	a.reply(c, m, err)
}

// Create inserts the row in the JSON body and answers it with its key.
func (a *{{.ClassName}}Api) Create(c *gin.Context) {
	var m model.{{.ClassName}}
	if err := c.ShouldBindJSON(&m); err != nil {
		a.reply(c, nil, err)
		return
	}
	a.reply(c, &m, a.Service.Create(&m))
}

// Update writes the row in the JSON body.
func (a *{{.ClassName}}Api) Update(c *gin.Context) {
	var m model.{{.ClassName}}
	if err := c.ShouldBindJSON(&m); err != nil {
		a.reply(c, nil, err)
		return
	}
	a.reply(c, &m, a.Service.Update(&m))
}

// Delete removes the rows whose keys are listed, comma-separated, in the path parameter ids.
func (a *{{.ClassName}}Api) Delete(c *gin.Context) {
	var ids []{{$pk.GoType}}
	for _, text := range strings.Split(c.Param("ids"), ",") {
		id, err := a.parseKey(strings.TrimSpace(text))
		if err != nil {
			a.reply(c, nil, err)
			return
		}
		ids = append(ids, id)
	}
	a.reply(c, nil, a.Service.Delete(ids))
}
