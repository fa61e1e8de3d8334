{{- /*
  Go service of one table over gorm: paged and filtered list, read by key,
  create, update, delete (logical when the table has its logical-delete
  column). "<" is written "\x3c" inside Go strings: see README.md.
*/ -}}
{{- $pk := index .Columns 0 -}}
{{- range .Columns}}{{if eq .ColumnKey "PRI"}}{{$pk = .}}{{end}}{{end -}}
{{- $logical := "" -}}
{{- if .LogicalDelete}}{{range .Columns}}{{if eq .ColumnName $.LogicalDeleteColumn}}{{$logical = .ColumnName}}{{end}}{{end}}{{end -}}
{{- $importPath := .ModuleName}}{{with .PackageName}}{{$importPath = print . "/" $.ModuleName}}{{end -}}
// Package service holds the data access of module {{.ModuleName}}.
package service

import (
	"github.com/jinzhu/gorm"

	"{{$importPath}}/model"
)

// {{.ClassName}}Service reads and writes table {{.TbName}}.
type {{.ClassName}}Service struct {
	DB *gorm.DB
}

// New{{.ClassName}}Service returns a service on db.
func New{{.ClassName}}Service(db *gorm.DB) *{{.ClassName}}Service {
	return &{{.ClassName}}Service{DB: db}
}

// rows is the table{{if $logical}} without the rows marked deleted{{end}}.
func (s *{{.ClassName}}Service) rows() *gorm.DB {
	db := s.DB.Table(model.{{.ClassName}}TableName)
{{- if $logical}}
	db = db.Where("`{{$logical}}` IS NULL OR `{{$logical}}` != '1'")
{{- end}}
	return db
}

// List returns one page of the rows that match q, newest key first, and the
// number of all matching rows.
func (s *{{.ClassName}}Service) List(q *model.{{.ClassName}}Query) ([]model.{{.ClassName}}, int64, error) {
	db := s.rows()
{{- range .Columns}}{{if eq .IsQuery "1"}}
	if q.{{.GoField}} != "" {
{{- if eq .QueryType "LIKE"}}
		db = db.Where("`{{.ColumnName}}` LIKE ?", "%"+q.{{.GoField}}+"%")
{{- else if eq .QueryType "NE"}}
		db = db.Where("`{{.ColumnName}}` != ?", q.{{.GoField}})
{{- else if eq .QueryType "GT"}}
		db = db.Where("`{{.ColumnName}}` > ?", q.{{.GoField}})
{{- else if eq .QueryType "GTE"}}
		db = db.Where("`{{.ColumnName}}` >= ?", q.{{.GoField}})
{{- else if eq .QueryType "LT"}}
		db = db.Where("`{{.ColumnName}}` \x3c ?", q.{{.GoField}})
{{- else if eq .QueryType "LTE"}}
		db = db.Where("`{{.ColumnName}}` \x3c= ?", q.{{.GoField}})
{{- else}}
		db = db.Where("`{{.ColumnName}}` = ?", q.{{.GoField}})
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
	list := []model.{{.ClassName}}{}
	err := db.Order("`{{$pk.ColumnName}}` DESC").Offset((page - 1) * size).Limit(size).Find(&list).Error
	return list, total, err
}

// Get returns the row whose key is id.
func (s *{{.ClassName}}Service) Get(id {{$pk.GoType}}) (*model.{{.ClassName}}, error) {
	var m model.{{.ClassName}}
	if err := s.rows().Where("`{{$pk.ColumnName}}` = ?", id).Take(&m).Error; err != nil {
		return nil, err
	}
	return &m, nil
}

// Create inserts m; the key the database assigns is written back into m.
func (s *{{.ClassName}}Service) Create(m *model.{{.ClassName}}) error {
	return s.DB.Table(model.{{.ClassName}}TableName).Create(m).Error
}

// Update writes the non-empty fields of m into the row with m's key.
func (s *{{.ClassName}}Service) Update(m *model.{{.ClassName}}) error {
	return s.rows().Model(m).Where("`{{$pk.ColumnName}}` = ?", m.{{$pk.GoField}}).Updates(m).Error
}

// Delete removes the rows whose keys are in ids{{if $logical}} by marking them in {{$logical}}{{end}}.
func (s *{{.ClassName}}Service) Delete(ids []{{$pk.GoType}}) error {
{{- if $logical}}
	return s.DB.Table(model.{{.ClassName}}TableName).Where("`{{$pk.ColumnName}}` IN (?)", ids).UpdateColumn("{{$logical}}", "1").Error
{{- else}}
	return s.DB.Table(model.{{.ClassName}}TableName).Where("`{{$pk.ColumnName}}` IN (?)", ids).Delete(&model.{{.ClassName}}{}).Error
{{- end}}
}
