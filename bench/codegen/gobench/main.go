// Go side of the code-generation benchmark: renders every template of the
// shipped template tree over the same 200-column table as bench_codegen (the
// data generators mirror each other) with Go's html/template, writes the
// first output of each template for comparison, and prints two lines:
//   render <trees/s> <bytes/s>        templates parsed once, rendered repeatedly
//   parse_render <trees/s> <bytes/s>  each round reads, parses and renders
package main

import (
	"bytes"
	"flag"
	"fmt"
	"html/template"
	"os"
	"path/filepath"
	"sort"
	"strings"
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
	List               string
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
	FkCol              []SysColumns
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
	CreateBy            string
	UpdateBy            string
	DataScope           string
	Params              Params
	Columns             []SysColumns
	CreateSql           string
	CreateTime          string
	UpdateTime          string
	Deleted             int64
}

var (
	goTypes    = []string{"int64", "string", "int", "time.Time", "string", "int64"}
	javaTypes  = []string{"Long", "String", "Integer", "Date", "String", "Long"}
	queryTypes = []string{"EQ", "NE", "GT", "GTE", "LT", "LTE", "LIKE"}
	htmlTypes  = []string{"input", "select", "radio", "textarea", "datetime"}
)

func pick(c bool, a, b string) string {
	if c {
		return a
	}
	return b
}

func makeColumn(j int) SysColumns {
	c := SysColumns{Id: int64(1000 + j), TableId: 1, Sort: int64(j + 1)}
	c.ColumnName = fmt.Sprintf("col_%03d", j)
	c.ColumnComment = fmt.Sprintf("字段 %d 说明", j)
	if j%7 == 0 {
		c.ColumnComment += " <a & b>"
	}
	if j%11 == 0 {
		c.ColumnComment += " 'q'+\"d\""
	}
	c.ColumnType = "varchar(64)"
	c.ColumnDefault = pick(j%5 == 0, "0", "")
	c.ColumnKey = pick(j == 0, "PRI", "")
	c.GoType = goTypes[j%len(goTypes)]
	c.GoField = fmt.Sprintf("Col%03d", j)
	c.JsonField = fmt.Sprintf("col%03d", j)
	c.JavaType = javaTypes[j%len(javaTypes)]
	c.IsRequired = pick(j%2 == 0, "1", "")
	c.IsInsert = "1"
	c.IsList = pick(j%3 != 2, "1", "")
	c.IsQuery = pick(j%4 == 0, "1", "")
	c.QueryType = queryTypes[j%len(queryTypes)]
	c.HtmlType = htmlTypes[j%len(htmlTypes)]
	c.DictType = pick(j%6 == 1, fmt.Sprintf("dict_%d", j), "")
	c.Insert = true
	c.CreateTime, c.UpdateTime = "0001-01-01 00:00:00", "0001-01-01 00:00:00"
	return c
}

func makeTable(columns int) SysTables {
	t := SysTables{Id: 1, DbId: 1, DbName: "shop", TbName: "sys_user", TableComment: "用户 & <x>"}
	t.ClassName, t.TplCategory, t.PackageName, t.ModuleName = "SysUser", "crud", "com.acme", "sys"
	t.FuncName, t.FuncAuthor, t.Sort = "sysUser", "vintrel", 100
	t.PkGoField, t.PkJsonField = "Col000", "col000"
	t.Crud, t.IsDataScope, t.IsActions, t.IsAuth, t.IsLogicalDelete = true, 1, 1, 1, "1"
	t.LogicalDelete, t.LogicalDeleteColumn = true, "col_005"
	t.CreateTime, t.UpdateTime = "2024-03-09 12:00:00", "2024-03-09 12:00:00"
	for j := 0; j < columns; j++ {
		t.Columns = append(t.Columns, makeColumn(j))
	}
	return t
}

func listTemplates(root string) []string {
	var files []string
	filepath.Walk(root, func(p string, info os.FileInfo, err error) error {
		if err == nil && !info.IsDir() && strings.HasSuffix(p, ".tpl") {
			files = append(files, p)
		}
		return nil
	})
	sort.Strings(files)
	return files
}

func parse(path string) *template.Template {
	text, err := os.ReadFile(path)
	if err != nil {
		panic(err)
	}
	return template.Must(template.New(filepath.Base(path)).Parse(string(text)))
}

func main() {
	root := flag.String("templates", "resources/template", "template root")
	out := flag.String("out", ".", "directory for the first outputs")
	seconds := flag.Float64("seconds", 3, "seconds per measurement")
	flag.Parse()

	table := makeTable(200)
	files := listTemplates(*root)
	var parsed []*template.Template
	total := 0
	for i, f := range files {
		t := parse(f)
		parsed = append(parsed, t)
		var first bytes.Buffer
		if err := t.Execute(&first, table); err != nil {
			panic(err)
		}
		total += first.Len()
		if err := os.WriteFile(filepath.Join(*out, fmt.Sprintf("%02d.go.out", i)), first.Bytes(), 0o644); err != nil {
			panic(err)
		}
	}

	measure := func(round func(buf *bytes.Buffer)) (float64, float64) {
		var buf bytes.Buffer
		buf.Grow(total)
		rounds := 0
		start := time.Now()
		var elapsed float64
		for {
			buf.Reset()
			round(&buf)
			rounds++
			elapsed = time.Since(start).Seconds()
			if elapsed >= *seconds {
				break
			}
		}
		return float64(rounds) / elapsed, float64(rounds) * float64(total) / elapsed
	}
	r, b := measure(func(buf *bytes.Buffer) {
		for _, t := range parsed {
			if err := t.Execute(buf, table); err != nil {
				panic(err)
			}
		}
	})
	fmt.Printf("render %.3f %.3f\n", r, b)
	r, b = measure(func(buf *bytes.Buffer) {
		for _, f := range files {
			if err := parse(f).Execute(buf, table); err != nil {
				panic(err)
			}
		}
	})
	fmt.Printf("parse_render %.3f %.3f\n", r, b)
}
