{{- /*
  Go service of one table over gorm: paged and filtered list, and for a table
  with a primary key read by key, create, update, delete (logical when the
  table has its logical-delete column). A composite key addresses a row by
  all its columns; a table without a key gets the list only. SQL names are
  quoted with sqlQuote and written into Go strings with goStr; "<" is
  written "\x3c" inside Go strings: see README.md.
*/ -}}
{{- $cls := goName .ClassName -}}
{{- $keyed := false}}{{$composite := false}}{{$pk := false}}{{$keyNames := "" -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}
{{- if $keyed}}{{$composite = true}}{{$keyNames = print $keyNames ", "}}{{end}}
{{- $keyed = true}}{{$pk = .}}{{$keyNames = print $keyNames .ColumnName}}
{{- end}}{{end -}}
{{- if not $keyed}}{{warn "table \"" .TbName "\" has no primary key: its code only lists and queries rows (no get, add, update or delete)"}}{{end -}}
{{- if $composite}}{{warn "table \"" .TbName "\" has a composite primary key (" $keyNames "): its code reads, updates and deletes a row by all of these columns"}}{{end -}}
{{- $logical := "" -}}
{{- if .LogicalDelete}}{{range .Columns}}{{if eq .ColumnName $.LogicalDeleteColumn}}{{$logical = .ColumnName}}{{end}}{{end}}{{end -}}
{{- $importPath := .ModuleName}}{{with .PackageName}}{{$importPath = print . "/" $.ModuleName}}{{end -}}
// Package service holds the data access of module {{.ModuleName}}.
package service

import (
{{- if $composite}}
	"strings"
{{end}}
{{- if and $keyed (not $composite) (eq $pk.GoType "time.Time")}}
	"time"
{{end}}
	"github.com/jinzhu/gorm"

	"{{goStr $importPath}}/model"
)

// {{$cls}}Service {{if $keyed}}reads and writes{{else}}reads{{end}} table {{.TbName}}.
type {{$cls}}Service struct {
	DB *gorm.DB
}

// New{{$cls}}Service returns a service on db.
func New{{$cls}}Service(db *gorm.DB) *{{$cls}}Service {
	return &{{$cls}}Service{DB: db}
}

// from is the table on db.
func (s *{{$cls}}Service) from(db *gorm.DB) *gorm.DB {
{{- if eq (gormTable .TbName) .TbName}}
	return db.Table(model.{{$cls}}TableName)
{{- else}}
	// Quoted here: gorm would split the name at a dot or take it unquoted.
	return db.Table("{{goStr (gormTable .TbName)}}")
{{- end}}
}

// rows is the table{{if $logical}} without the rows marked deleted{{end}}.
func (s *{{$cls}}Service) rows() *gorm.DB {
	db := s.from(s.DB)
{{- if $logical}}
	db = db.Where("{{goStr (sqlQuote $logical)}} IS NULL OR {{goStr (sqlQuote $logical)}} != '1'")
{{- end}}
	return db
}

// List returns one page of the rows that match q{{if $keyed}}, newest key first{{end}}, and the
// number of all matching rows.
func (s *{{$cls}}Service) List(q *model.{{$cls}}Query) ([]model.{{$cls}}, int64, error) {
	db := s.rows()
{{- range .Columns}}{{if eq .IsQuery "1"}}
{{- $field := goName .GoField}}{{$col := goStr (sqlQuote .ColumnName)}}
	if q.{{$field}} != "" {
{{- if eq .QueryType "LIKE"}}
		db = db.Where("{{$col}} LIKE ?", "%"+q.{{$field}}+"%")
{{- else if eq .QueryType "NE"}}
		db = db.Where("{{$col}} != ?", q.{{$field}})
{{- else if eq .QueryType "GT"}}
		db = db.Where("{{$col}} > ?", q.{{$field}})
{{- else if eq .QueryType "GTE"}}
		db = db.Where("{{$col}} >= ?", q.{{$field}})
{{- else if eq .QueryType "LT"}}
		db = db.Where("{{$col}} \x3c ?", q.{{$field}})
{{- else if eq .QueryType "LTE"}}
		db = db.Where("{{$col}} \x3c= ?", q.{{$field}})
{{- else}}
		db = db.Where("{{$col}} = ?", q.{{$field}})
{{- end}}
	}
{{- end}}{{end}}
	var total int64
	if err := db.Count(&total).Error; err != nil {
		return nil, 0, err
	}
	size := q.PageSize
	if 1 > size {
		size = 10
	}
	page := q.PageIndex
	if 1 > page {
		page = 1
	}
	list := []model.{{$cls}}{}
{{- if $keyed}}
	db = db.Order("{{$sep := ""}}{{range .Columns}}{{if eq .ColumnKey "PRI"}}{{$sep}}{{goStr (sqlQuote .ColumnName)}} DESC{{$sep = ", "}}{{end}}{{end}}")
{{- end}}
	err := db.Offset((page - 1) * size).Limit(size).Find(&list).Error
	return list, total, err
}
{{- if and $keyed (not $composite)}}
{{- $col := goStr (sqlQuote $pk.ColumnName)}}

// Get returns the row whose key is id.
func (s *{{$cls}}Service) Get(id {{$pk.GoType}}) (*model.{{$cls}}, error) {
	var m model.{{$cls}}
	if err := s.rows().Where("{{$col}} = ?", id).Take(&m).Error; err != nil {
		return nil, err
	}
	return &m, nil
}

// Create inserts m; the key the database assigns is written back into m.
func (s *{{$cls}}Service) Create(m *model.{{$cls}}) error {
	return s.from(s.DB).Create(m).Error
}

// Update writes the non-empty fields of m into the row with m's key.
func (s *{{$cls}}Service) Update(m *model.{{$cls}}) error {
	return s.rows().Model(m).Where("{{$col}} = ?", m.{{goName $pk.GoField}}).Updates(m).Error
}

// Delete removes the rows whose keys are in ids{{if $logical}} by marking them in {{$logical}}{{end}}.
func (s *{{$cls}}Service) Delete(ids []{{$pk.GoType}}) error {
{{- if $logical}}
	return s.from(s.DB).Where("{{$col}} IN (?)", ids).UpdateColumn("{{goStr $logical}}", "1").Error
{{- else}}
	return s.from(s.DB).Where("{{$col}} IN (?)", ids).Delete(&model.{{$cls}}{}).Error
{{- end}}
}
{{- else if $composite}}

// keyCondition{{$cls}} is the condition on the key columns of one row;
// keyValues gives its arguments from a row.
const keyCondition{{$cls}} = "{{$sep := ""}}{{range .Columns}}{{if eq .ColumnKey "PRI"}}{{$sep}}{{goStr (sqlQuote .ColumnName)}} = ?{{$sep = " AND "}}{{end}}{{end}}"

func (s *{{$cls}}Service) keyValues(m *model.{{$cls}}) []interface{} {
	return []interface{}{ {{- $sep = ""}}{{range .Columns}}{{if eq .ColumnKey "PRI"}}{{$sep}}m.{{goName .GoField}}{{$sep = ", "}}{{end}}{{end -}} }
}

// Get returns the row whose key columns hold the values of key's fields.
func (s *{{$cls}}Service) Get(key *model.{{$cls}}) (*model.{{$cls}}, error) {
	var m model.{{$cls}}
	if err := s.rows().Where(keyCondition{{$cls}}, s.keyValues(key)...).Take(&m).Error; err != nil {
		return nil, err
	}
	return &m, nil
}

// Create inserts m.
func (s *{{$cls}}Service) Create(m *model.{{$cls}}) error {
	return s.from(s.DB).Create(m).Error
}

// Update writes the non-empty fields of m into the row with m's key.
func (s *{{$cls}}Service) Update(m *model.{{$cls}}) error {
	return s.rows().Model(m).Where(keyCondition{{$cls}}, s.keyValues(m)...).Updates(m).Error
}

// Delete removes{{if $logical}}, by marking them in {{$logical}},{{end}} the rows whose key columns hold the
// values of one of keys; nothing when keys is empty.
func (s *{{$cls}}Service) Delete(keys []model.{{$cls}}) error {
	if len(keys) == 0 {
		return nil
	}
	conditions := make([]string, 0, len(keys))
	var values []interface{}
	for i := range keys {
		conditions = append(conditions, "("+keyCondition{{$cls}}+")")
		values = append(values, s.keyValues(&keys[i])...)
	}
	db := s.from(s.DB).Where(strings.Join(conditions, " OR "), values...)
{{- if $logical}}
	return db.UpdateColumn("{{goStr $logical}}", "1").Error
{{- else}}
	return db.Delete(&model.{{$cls}}{}).Error
{{- end}}
}
{{- end}}
