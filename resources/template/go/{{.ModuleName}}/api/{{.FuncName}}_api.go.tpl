{{- /*
  gin handlers of one table. Answers are {"code":200,"msg":"ok","data":...}
  or {"code":500,"msg":<error>,"data":null}, always with HTTP status 200.
  A single key comes as the path parameter; a composite key as one query
  parameter per key column (get) or as a JSON list of key objects (delete);
  a table without a key has the list only.
*/ -}}
{{- $cls := goName .ClassName -}}
{{- $keyed := false}}{{$composite := false}}{{$pk := false -}}
{{- $int64Key := false}}{{$intKey := false}}{{$timeKey := false}}{{$otherKey := false -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
{{- if $keyed}}{{$composite = true}}{{end}}{{$keyed = true}}{{$pk = .}}
{{- if eq .GoType "int64"}}{{$int64Key = true}}{{else if eq .GoType "int"}}{{$intKey = true}}{{else if eq .GoType "time.Time"}}{{$timeKey = true}}{{else if ne .GoType "string"}}{{$otherKey = true}}{{end}}
{{- end}}{{end -}}
{{- $importPath := .ModuleName}}{{with .PackageName}}{{$importPath = print . "/" $.ModuleName}}{{end -}}
// Package api holds the HTTP handlers of module {{.ModuleName}}.
package api

import (
{{- if $composite}}
	"encoding/json"
{{- end}}
{{- if or $timeKey $otherKey}}
	"fmt"
{{- end}}
	"net/http"
{{- if or $int64Key $intKey}}
	"strconv"
{{- end}}
{{- if and $keyed (not $composite)}}
	"strings"
{{- end}}
{{- if $timeKey}}
	"time"
{{- end}}

	"github.com/gin-gonic/gin"

	"{{goStr $importPath}}/model"
	"{{goStr $importPath}}/service"
)

// {{$cls}}Api serves the rows of table {{.TbName}}.
type {{$cls}}Api struct {
	Service *service.{{$cls}}Service
}

func (a *{{$cls}}Api) reply(c *gin.Context, data interface{}, err error) {
	if err != nil {
		c.JSON(http.StatusOK, gin.H{"code": 500, "msg": err.Error(), "data": nil})
		return
	}
	c.JSON(http.StatusOK, gin.H{"code": 200, "msg": "ok", "data": data})
}

// List answers {"list": [...], "total": n} for the filters and page in the query string.
func (a *{{$cls}}Api) List(c *gin.Context) {
	var q model.{{$cls}}Query
	if err := c.ShouldBindQuery(&q); err != nil {
		a.reply(c, nil, err)
		return
	}
	list, total, err := a.Service.List(&q)
	a.reply(c, gin.H{"list": list, "total": total}, err)
}
{{- if $keyed}}

// parseInto reads the text of a key value into *dst, a key field.
func (a *{{$cls}}Api) parseInto(text string, dst interface{}) error {
	switch d := dst.(type) {
	case *string:
		*d = text
{{- if $int64Key}}
	case *int64:
		v, err := strconv.ParseInt(text, 10, 64)
		if err != nil {
			return err
		}
		*d = v
{{- end}}
{{- if $intKey}}
	case *int:
		v, err := strconv.Atoi(text)
		if err != nil {
			return err
		}
		*d = v
{{- end}}
{{- if $timeKey}}
	case *time.Time:
		// RFC 3339 as the JSON of the rows has it, or MySQL's own form.
		for _, layout := range []string{time.RFC3339Nano, "2006-01-02 15:04:05", "2006-01-02"} {
			if v, err := time.ParseInLocation(layout, text, time.Local); err == nil {
				*d = v
				return nil
			}
		}
		return fmt.Errorf("not a date-time: %q", text)
{{- end}}
{{- if $otherKey}}
	default:
		if _, err := fmt.Sscan(text, dst); err != nil {
			return fmt.Errorf("bad key %q: %v", text, err)
		}
{{- end}}
	}
	return nil
}
{{- end}}
{{- if and $keyed (not $composite)}}

func (a *{{$cls}}Api) parseKey(text string) ({{$pk.GoType}}, error) {
	var key {{$pk.GoType}}
	err := a.parseInto(text, &key)
	return key, err
}

// Get answers the row whose key is the path parameter id.
func (a *{{$cls}}Api) Get(c *gin.Context) {
	id, err := a.parseKey(c.Param("id"))
	if err != nil {
		a.reply(c, nil, err)
		return
	}
	m, err := a.Service.Get(id)
	a.reply(c, m, err)
}
{{- else if $composite}}

// Get answers the row whose key columns hold the values of the query
// parameters{{range .Columns}}{{if eq .ColumnKey "PRI"}} {{.JsonField}}{{end}}{{end}}.
func (a *{{$cls}}Api) Get(c *gin.Context) {
	var key model.{{$cls}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
	if err := a.parseInto(c.Query("{{goStr .JsonField}}"), &key.{{goName .GoField}}); err != nil {
		a.reply(c, nil, err)
		return
	}
{{- end}}{{end}}
	m, err := a.Service.Get(&key)
	a.reply(c, m, err)
}
{{- end}}
{{- if $keyed}}

// Create inserts the row in the JSON body and answers it{{if not $composite}} with its key{{end}}.
func (a *{{$cls}}Api) Create(c *gin.Context) {
	var m model.{{$cls}}
	if err := c.ShouldBindJSON(&m); err != nil {
		a.reply(c, nil, err)
		return
	}
	a.reply(c, &m, a.Service.Create(&m))
}

// Update writes the row in the JSON body.
func (a *{{$cls}}Api) Update(c *gin.Context) {
	var m model.{{$cls}}
	if err := c.ShouldBindJSON(&m); err != nil {
		a.reply(c, nil, err)
		return
	}
	a.reply(c, &m, a.Service.Update(&m))
}
{{- end}}
{{- if and $keyed (not $composite)}}

// Delete removes the rows whose keys are listed, comma-separated, in the path parameter ids.
func (a *{{$cls}}Api) Delete(c *gin.Context) {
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
{{- else if $composite}}

// Delete removes the rows whose keys are listed in the JSON body, as
// [{{"{"}}{{$sep := ""}}{{range .Columns}}{{if eq .ColumnKey "PRI"}}{{$sep}}"{{.JsonField}}": ...{{$sep = ", "}}{{end}}{{end}}}, ...]; the other fields of
// each object are not looked at.
func (a *{{$cls}}Api) Delete(c *gin.Context) {
	var keys []model.{{$cls}}
	if err := json.NewDecoder(c.Request.Body).Decode(&keys); err != nil {
		a.reply(c, nil, err)
		return
	}
	a.reply(c, nil, a.Service.Delete(keys))
}
{{- end}}
