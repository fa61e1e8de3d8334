// Drives the Go code generated from the default templates for the two test
// tables (sys_user with a logical-delete column, order_item with a text key)
// through its HTTP routes, on gin and gorm over a fresh SQLite file, and
// checks every answer. Prints "ok" and exits 0 when all checks pass.
//
// Built in GOPATH mode next to the generated packages below com.acme/sys.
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

	"com.acme/sys/router"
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

var engine *gin.Engine

func fail(format string, args ...interface{}) {
	fmt.Printf("FAIL: "+format+"\n", args...)
	os.Exit(1)
}

func call(method, target string, body interface{}) reply {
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
	if rec.Code != http.StatusOK {
		fail("%s %s: HTTP %d %s", method, target, rec.Code, rec.Body.String())
	}
	var r reply
	if err := json.Unmarshal(rec.Body.Bytes(), &r); err != nil {
		fail("%s %s: %v in %s", method, target, err, rec.Body.String())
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
	for _, ddl := range []string{
		"CREATE TABLE sys_user (id INTEGER PRIMARY KEY AUTOINCREMENT, user_name TEXT NOT NULL, sex TEXT, status TEXT," +
			" age INTEGER, score INTEGER, remark TEXT, create_time DATETIME, del_flag TEXT DEFAULT '0', login_ip TEXT)",
		"CREATE TABLE order_item (code TEXT PRIMARY KEY, item_name TEXT NOT NULL, qty INTEGER)",
	} {
		if err := db.Exec(ddl).Error; err != nil {
			fail("%s: %v", ddl, err)
		}
	}

	gin.SetMode(gin.ReleaseMode)
	engine = gin.New()
	group := engine.Group("/api/sys")
	router.RegisterSysUserRoutes(group, db)
	router.RegisterOrderItemRoutes(group, db)

	// sys_user: integer key assigned by the database, filters, logical delete.
	for _, u := range []map[string]interface{}{
		{"userName": "alice", "sex": "1", "age": 30, "score": 5, "createTime": "2024-03-05T09:07:01+08:00"},
		{"userName": "bob", "sex": "0", "age": 20, "score": 9},
		{"userName": "alina", "sex": "1", "age": 40, "score": 1},
	} {
		var made map[string]interface{}
		json.Unmarshal(ok("POST", "/api/sys/sysUser", u), &made)
		if made["id"].(float64) == 0 {
			fail("create gave no id: %v", made)
		}
	}
	if r := call("POST", "/api/sys/sysUser", map[string]interface{}{"sex": "1"}); r.Code == 200 {
		fail("a row without its required user name was accepted")
	}
	if p := list("/api/sys/sysUser?pageIndex=1&pageSize=2"); p.Total != 3 || len(p.List) != 2 || p.List[0]["userName"] != "alina" {
		fail("first page: %+v", p)
	}
	if p := list("/api/sys/sysUser?userName=li"); p.Total != 2 {
		fail("LIKE filter: %+v", p)
	}
	if p := list("/api/sys/sysUser?sex=0"); p.Total != 1 || p.List[0]["userName"] != "bob" {
		fail("EQ filter: %+v", p)
	}
	if p := list("/api/sys/sysUser?age=35"); p.Total != 2 {
		fail("LT filter: %+v", p)
	}
	if p := list("/api/sys/sysUser?score=5"); p.Total != 2 {
		fail("GTE filter: %+v", p)
	}
	var one map[string]interface{}
	json.Unmarshal(ok("GET", "/api/sys/sysUser/1", nil), &one)
	if one["userName"] != "alice" || one["delFlag"] != "0" {
		fail("get 1: %v", one)
	}
	ok("PUT", "/api/sys/sysUser", map[string]interface{}{"id": 1, "userName": "alice2", "remark": "changed"})
	json.Unmarshal(ok("GET", "/api/sys/sysUser/1", nil), &one)
	if one["userName"] != "alice2" || one["remark"] != "changed" || one["sex"] != "1" {
		fail("update: %v", one)
	}
	ok("DELETE", "/api/sys/sysUser/1,2", nil)
	if p := list("/api/sys/sysUser"); p.Total != 1 || p.List[0]["userName"] != "alina" {
		fail("after delete: %+v", p)
	}
	if r := call("GET", "/api/sys/sysUser/1", nil); r.Code == 200 {
		fail("a deleted row is still served")
	}
	var kept int
	db.Table("sys_user").Where("del_flag = '1'").Count(&kept)
	if kept != 2 {
		fail("logical delete should keep the rows marked, found %d", kept)
	}
	if r := call("GET", "/api/sys/sysUser/x", nil); r.Code == 200 {
		fail("a key that is no number was accepted")
	}

	// order_item: text key given by the client, physical delete.
	ok("POST", "/api/sys/orderItem", map[string]interface{}{"code": "A-1", "itemName": "pen", "qty": 2})
	ok("POST", "/api/sys/orderItem", map[string]interface{}{"code": "B-2", "itemName": "ink", "qty": 5})
	if p := list("/api/sys/orderItem?itemName=ink"); p.Total != 1 || p.List[0]["code"] != "B-2" {
		fail("order item filter: %+v", p)
	}
	var item map[string]interface{}
	json.Unmarshal(ok("GET", "/api/sys/orderItem/A-1", nil), &item)
	if item["itemName"] != "pen" {
		fail("order item get: %v", item)
	}
	ok("DELETE", "/api/sys/orderItem/A-1", nil)
	var left int
	db.Table("order_item").Count(&left)
	if left != 1 {
		fail("order item delete left %d rows", left)
	}
	fmt.Println("ok")
}
