// Go side of the template benchmark: renders the same templates over the
// same data as bench_tmpl (the data generators mirror each other) with Go's
// html/template, writes each first output for comparison, and prints one
// line per benchmark: name, renders per second, bytes per second.
package main

import (
	"bytes"
	"flag"
	"fmt"
	"html/template"
	"os"
	"path/filepath"
	"time"
)

type SysColumns struct {
	Id                 int64
	TableId            int64
	ColumnName         string
	ColumnComment      string
	ColumnType         string
	ColumnDefault      string
	ColumnKey          string
	GoType             string
	GoField            string
	JsonField          string
	JavaType           string
	IsIncrement        string
	IsRequired         string
	IsInsert           string
	IsEdit             string
	IsList             string
	IsQuery            string
	QueryType          string
	HtmlType           string
	DictType           string
	Sort               int64
	List               bool
	SuperColumn        bool
	UsableColumn       bool
	Increment          bool
	Insert             bool
	Edit               bool
	Query              bool
	Remark             string
	FkTableName        string
	FkTableNameClass   string
	FkTableNamePackage string
	FkCol              string
	FkLabelId          string
	FkLabelName        string
	CreateTime         string
	UpdateTime         string
	Deleted            int64
}

type Params struct {
	TreeCode       string
	TreeParentCode string
	TreeName       string
}

type SysTables struct {
	Id                  int64
	DbId                int64
	DbName              string
	TbName              string
	TableComment        string
	ClassName           string
	TplCategory         string
	PackageName         string
	ModuleName          string
	FuncName            string
	FuncAuthor          string
	Sort                int64
	PkColumn            string
	PkGoField           string
	PkJsonField         string
	Options             string
	TreeCode            string
	TreeParentCode      string
	TreeName            string
	Tree                bool
	Crud                bool
	Remark              string
	IsDataScope         int64
	IsActions           int64
	IsAuth              int64
	IsLogicalDelete     string
	LogicalDelete       bool
	LogicalDeleteColumn string
	CreateBy            int64
	UpdateBy            int64
	DataScope           string
	Params              Params
	Columns             []SysColumns
	CreateSql           string
	CreateTime          string
	UpdateTime          string
	Deleted             int64
}

type DBTablesDTO struct {
	Title       string
	DbName      string
	Author      string
	CreatedTime string
	UpdatedTime string
	Remark      string
	Version     string
	ListTable   []SysTables
}

func pick(c bool, a, b string) string {
	if c {
		return a
	}
	return b
}

func makeColumn(table, j int) SysColumns {
	c := SysColumns{Id: int64(1000 + j), TableId: int64(table), Sort: int64(j)}
	c.ColumnName = fmt.Sprintf("col_%03d", j)
	c.ColumnComment = fmt.Sprintf("字段 %d 说明", j)
	if j%7 == 0 {
		c.ColumnComment += " <a & b>"
	}
	if j%11 == 0 {
		c.ColumnComment += " 'q'+\"d\""
	}
	kind := j % 3
	c.ColumnType = pick(j == 0, "bigint(20)", pick(kind == 0, "varchar(255)", pick(kind == 1, "int(11)", "datetime")))
	c.ColumnDefault = pick(j%5 == 0, "0", "")
	c.ColumnKey = pick(j == 0, pick(table%2 == 0, "PRI", "true"), "")
	c.GoType = pick(j == 0, "int64", pick(kind == 0, "string", pick(kind == 1, "int", "time.Time")))
	c.GoField = fmt.Sprintf("Col%03d", j)
	c.JsonField = fmt.Sprintf("col%03d", j)
	c.JavaType = pick(j == 0, "Long", pick(kind == 0, "String", pick(kind == 1, "Integer", "Date")))
	c.IsIncrement = pick(j == 0, "1", "0")
	c.IsRequired = pick(j%2 == 0, "1", "0")
	c.IsInsert, c.IsEdit, c.IsList = "1", "1", "1"
	c.IsQuery = pick(j%4 == 0, "1", "0")
	c.QueryType = pick(j%8 == 0, "LIKE", "EQ")
	c.HtmlType = "input"
	c.List, c.UsableColumn, c.Insert, c.Edit = true, true, true, true
	c.Increment = j == 0
	c.Query = j%4 == 0
	c.CreateTime, c.UpdateTime = "2024-03-09 12:00:00", "2024-03-09 12:00:00"
	return c
}

func makeTable(i, columns int) SysTables {
	t := SysTables{Id: int64(i), DbId: 1, DbName: "shop"}
	t.TbName = pick(i%10 == 3, fmt.Sprintf("表_%04d", i), fmt.Sprintf("t_%04d", i))
	t.TableComment = fmt.Sprintf("表 %d 说明", i)
	if i%9 == 0 {
		t.TableComment += " & <x>"
	}
	t.ClassName, t.TplCategory, t.PackageName, t.ModuleName = "SysUser", "crud", "system", "system"
	t.FuncName, t.FuncAuthor = "user", "vintrel"
	t.PkColumn, t.PkGoField, t.PkJsonField = "col_000", "Col000", "col000"
	t.Crud, t.IsActions, t.IsAuth, t.IsLogicalDelete = true, 1, 1, "0"
	t.CreateTime, t.UpdateTime = "2024-03-09 12:00:00", "2024-03-09 12:00:00"
	for j := 0; j < columns; j++ {
		t.Columns = append(t.Columns, makeColumn(i, j))
	}
	return t
}

func main() {
	templates := flag.String("templates", "templates", "template directory")
	out := flag.String("out", ".", "directory for the first outputs")
	seconds := flag.Float64("seconds", 3, "seconds per measurement")
	flag.Parse()

	table := makeTable(1, 200)
	doc := DBTablesDTO{Title: "数据库设计文档", DbName: "shop & co", Remark: "演示"}
	for i := 0; i < 1000; i++ {
		doc.ListTable = append(doc.ListTable, makeTable(i, 20))
	}
	benches := []struct {
		name, file string
		data       any
	}{
		{"codegen_200_columns", "codegen.go.tpl", table},
		{"document_1000_tables", "database.html", doc},
	}
	for _, b := range benches {
		text, err := os.ReadFile(filepath.Join(*templates, b.file))
		if err != nil {
			panic(err)
		}
		t := template.Must(template.New(b.file).Parse(string(text)))
		var first bytes.Buffer
		if err := t.Execute(&first, b.data); err != nil {
			panic(err)
		}
		if err := os.WriteFile(filepath.Join(*out, b.name+".go.out"), first.Bytes(), 0o644); err != nil {
			panic(err)
		}
		var buf bytes.Buffer
		buf.Grow(first.Len())
		renders := 0
		start := time.Now()
		var elapsed float64
		for {
			buf.Reset()
			if err := t.Execute(&buf, b.data); err != nil {
				panic(err)
			}
			renders++
			elapsed = time.Since(start).Seconds()
			if elapsed >= *seconds {
				break
			}
		}
		fmt.Printf("%s %.3f %.3f\n", b.name, float64(renders)/elapsed, float64(renders)*float64(first.Len())/elapsed)
	}
}
