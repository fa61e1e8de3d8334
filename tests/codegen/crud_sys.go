// Route cases of the two tables of default_templates_test.cpp: sys_user
// (integer key, filters, logical delete) and order_item (text key given by
// the client, physical delete).
package main

import (
	"encoding/json"

	"github.com/gin-gonic/gin"
	"github.com/jinzhu/gorm"

	"com.acme/sys/router"
)

func init() {
	suites = append(suites, suite{
		name: "sys",
		ddl: []string{
			"CREATE TABLE sys_user (id INTEGER PRIMARY KEY AUTOINCREMENT, user_name TEXT NOT NULL, sex TEXT, status TEXT," +
				" age INTEGER, score INTEGER, remark TEXT, create_time DATETIME, del_flag TEXT DEFAULT '0', login_ip TEXT)",
			"CREATE TABLE order_item (code TEXT PRIMARY KEY, item_name TEXT NOT NULL, qty INTEGER)",
		},
		mount: func(engine *gin.Engine, db *gorm.DB) {
			group := engine.Group("/api/sys")
			router.RegisterSysUserRoutes(group, db)
			router.RegisterOrderItemRoutes(group, db)
		},
		run: func(db *gorm.DB) {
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
			if kept := count(db, "sys_user", "del_flag = '1'"); kept != 2 {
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
			if left := count(db, "order_item", "1 = 1"); left != 1 {
				fail("order item delete left %d rows", left)
			}
		},
	})
}
