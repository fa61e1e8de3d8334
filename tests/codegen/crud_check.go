// Drives the Go code generated from the default templates through its HTTP
// routes, on gin and gorm over a fresh SQLite file, and checks every answer.
// The harness is this file; the cases come from one more file of package main
// (crud_sys.go, crud_corpus.go) that registers suites: the tables to create,
// the routes to mount and the checks to run. Prints "ok" and exits 0 when all
// checks pass.
//
// Built in GOPATH mode next to the generated packages.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io/ioutil"
	"net/http"
	"net/http/httptest"
	"os"
	"path/filepath"

	"github.com/gin-gonic/gin"
	"github.com/jinzhu/gorm"
	_ "github.com/jinzhu/gorm/dialects/sqlite"
)

type reply struct {
	Code int             `json:"code"`
	Msg  string          `json:"msg"`
	Data json.RawMessage `json:"data"`
}

type page struct {
	List  []map[string]interface{} `json:"list"`
	Total int64                    `json:"total"`
}

// suite is one group of checks: its tables, its routes and the checks.
type suite struct {
	name  string
	ddl   []string
	mount func(engine *gin.Engine, db *gorm.DB)
	run   func(db *gorm.DB)
}

var (
	engine *gin.Engine
	suites []suite
)

func fail(format string, args ...interface{}) {
	fmt.Printf("FAIL: "+format+"\n", args...)
	os.Exit(1)
}

// send makes one request and answers its HTTP status and body.
func send(method, target string, body interface{}) (int, []byte) {
	var reader *bytes.Reader
	if body != nil {
		b, _ := json.Marshal(body)
		reader = bytes.NewReader(b)
	} else {
		reader = bytes.NewReader(nil)
	}
	req := httptest.NewRequest(method, target, reader)
	req.Header.Set("Content-Type", "application/json")
	rec := httptest.NewRecorder()
	engine.ServeHTTP(rec, req)
	return rec.Code, rec.Body.Bytes()
}

func call(method, target string, body interface{}) reply {
	status, text := send(method, target, body)
	if status != http.StatusOK {
		fail("%s %s: HTTP %d %s", method, target, status, text)
	}
	var r reply
	if err := json.Unmarshal(text, &r); err != nil {
		fail("%s %s: %v in %s", method, target, err, text)
	}
	return r
}

func ok(method, target string, body interface{}) json.RawMessage {
	r := call(method, target, body)
	if r.Code != 200 {
		fail("%s %s: code %d msg %q", method, target, r.Code, r.Msg)
	}
	return r.Data
}

func list(target string) page {
	var p page
	if err := json.Unmarshal(ok("GET", target, nil), &p); err != nil {
		fail("list %s: %v", target, err)
	}
	return p
}

// count is the number of rows of table that match where.
func count(db *gorm.DB, table, where string, args ...interface{}) int {
	var n int
	if err := db.Table(table).Where(where, args...).Count(&n).Error; err != nil {
		fail("count %s: %v", table, err)
	}
	return n
}

func main() {
	dir, err := ioutil.TempDir("", "crud")
	if err != nil {
		fail("%v", err)
	}
	defer os.RemoveAll(dir)
	db, err := gorm.Open("sqlite3", filepath.Join(dir, "crud.db"))
	if err != nil {
		fail("open: %v", err)
	}
	defer db.Close()
	gin.SetMode(gin.ReleaseMode)
	engine = gin.New()
	for _, s := range suites {
		for _, ddl := range s.ddl {
			if err := db.Exec(ddl).Error; err != nil {
				fail("%s: %s: %v", s.name, ddl, err)
			}
		}
		s.mount(engine, db)
	}
	for _, s := range suites {
		s.run(db)
	}
	fmt.Println("ok")
}
