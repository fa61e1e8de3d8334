// Route cases of corpus-schema.sql, one table of each key shape, each table
// made again in SQLite under its own name: defaults_demo (integer key,
// defaults the database fills in), key_text (text key), "event log" (a
// date-time key, names with a blank and "$"), order-lines (composite key)
// and slow_log_copy (no key: list only).
package main

import (
	"encoding/json"
	"net/http"
	"net/url"

	"github.com/gin-gonic/gin"
	"github.com/jinzhu/gorm"

	defrouter "corpus.example/def/router"
	everouter "corpus.example/eve/router"
	keyrouter "corpus.example/key/router"
	ordrouter "corpus.example/ord/router"
	slorouter "corpus.example/slo/router"
)

func init() {
	suites = append(suites, suite{
		name: "corpus",
		ddl: []string{
			`CREATE TABLE defaults_demo (id INTEGER PRIMARY KEY AUTOINCREMENT, rating TEXT NOT NULL DEFAULT 'G',
				empty_text TEXT NOT NULL DEFAULT '', quoted TEXT NOT NULL DEFAULT 'it''s <b>&amp;</b> "x" + y',
				flags TEXT NOT NULL DEFAULT '5', zero_date DATETIME NOT NULL DEFAULT '2000-01-01 00:00:00',
				made_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, price TEXT NOT NULL DEFAULT '9.99', note TEXT,
				null_text TEXT DEFAULT 'NULL')`,
			`CREATE TABLE key_text (code TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, qty INTEGER)`,
			"CREATE TABLE `event log` (happened_at DATETIME NOT NULL PRIMARY KEY, `event kind` TEXT NOT NULL, `detail$` TEXT)",
			"CREATE TABLE `order-lines` (order_no TEXT NOT NULL, line_no INTEGER NOT NULL, item TEXT NOT NULL," +
				" qty INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (order_no, line_no))",
			`CREATE TABLE slow_log_copy (start_time DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, user_host TEXT NOT NULL,
				query_time TEXT NOT NULL, sql_text TEXT NOT NULL)`,
		},
		mount: func(engine *gin.Engine, db *gorm.DB) {
			defrouter.RegisterDefaultsDemoRoutes(engine.Group("/api/def"), db)
			keyrouter.RegisterKeyTextRoutes(engine.Group("/api/key"), db)
			everouter.RegisterEventLogRoutes(engine.Group("/api/eve"), db)
			ordrouter.RegisterOrderLinesRoutes(engine.Group("/api/ord"), db)
			slorouter.RegisterSlowLogCopyRoutes(engine.Group("/api/slo"), db)
		},
		run: func(db *gorm.DB) {
			checkDefaults()
			checkTextKey(db)
			checkTimeKey(db)
			checkCompositeKey(db)
			checkNoKey(db)
		},
	})
}

func row(data json.RawMessage) map[string]interface{} {
	var m map[string]interface{}
	if err := json.Unmarshal(data, &m); err != nil {
		fail("row: %v in %s", err, data)
	}
	return m
}

// Fields left out of a new row get the database's defaults, exactly; given
// ones are written as given.
func checkDefaults() {
	made := row(ok("POST", "/api/def/defaultsDemo", map[string]interface{}{"note": "n"}))
	got := row(ok("GET", "/api/def/defaultsDemo/1", nil))
	for field, want := range map[string]interface{}{
		"rating": "G", "emptyText": "", "quoted": `it's <b>&amp;</b> "x" + y`, "flags": "5", "price": "9.99",
		"note": "n", "nullText": "NULL",
	} {
		if got[field] != want {
			fail("default of %s: got %q, want %q (row %v)", field, got[field], want, got)
		}
		if made[field] != want {
			fail("created row's %s: got %q, want %q (row %v)", field, made[field], want, made)
		}
	}
	ok("POST", "/api/def/defaultsDemo", map[string]interface{}{"rating": "PG", "quoted": "q"})
	if got := row(ok("GET", "/api/def/defaultsDemo/2", nil)); got["rating"] != "PG" || got["quoted"] != "q" {
		fail("given values: %v", got)
	}
}

func checkTextKey(db *gorm.DB) {
	for _, code := range []string{"A 1", "B-2", "C,3"} {
		ok("POST", "/api/key/keyText", map[string]interface{}{"code": code, "name": "n" + code})
	}
	if got := row(ok("GET", "/api/key/keyText/"+url.PathEscape("A 1"), nil)); got["name"] != "nA 1" {
		fail("text key get: %v", got)
	}
	ok("PUT", "/api/key/keyText", map[string]interface{}{"code": "B-2", "name": "changed"})
	if got := row(ok("GET", "/api/key/keyText/B-2", nil)); got["name"] != "changed" {
		fail("text key update: %v", got)
	}
	ok("DELETE", "/api/key/keyText/"+url.PathEscape("A 1")+",B-2", nil)
	if left := count(db, "key_text", "1 = 1"); left != 1 {
		fail("text key delete left %d rows", left)
	}
}

func checkTimeKey(db *gorm.DB) {
	for i, at := range []string{"2024-03-05T09:07:01Z", "2024-03-05T09:07:02Z"} {
		ok("POST", "/api/eve/eventLog", map[string]interface{}{"happenedAt": at, "eventKind": []string{"start", "stop"}[i]})
	}
	if r := call("POST", "/api/eve/eventLog", map[string]interface{}{"happenedAt": "2024-03-05T10:00:00Z"}); r.Code == 200 {
		fail("an event without its required kind was accepted")
	}
	got := row(ok("GET", "/api/eve/eventLog/2024-03-05T09:07:02Z", nil))
	if got["eventKind"] != "stop" {
		fail("date-time key get: %v", got)
	}
	ok("PUT", "/api/eve/eventLog", map[string]interface{}{"happenedAt": "2024-03-05T09:07:01Z", "eventKind": "start", "detail": "d$"})
	if got := row(ok("GET", "/api/eve/eventLog/2024-03-05T09:07:01Z", nil)); got["detail"] != "d$" {
		fail("date-time key update: %v", got)
	}
	if r := call("GET", "/api/eve/eventLog/yesterday", nil); r.Code == 200 {
		fail("a key that is no date-time was accepted")
	}
	ok("DELETE", "/api/eve/eventLog/2024-03-05T09:07:01Z", nil)
	if p := list("/api/eve/eventLog"); p.Total != 1 || p.List[0]["eventKind"] != "stop" {
		fail("date-time key delete: %+v", p)
	}
	if left := count(db, "`event log`", "`event kind` = ?", "stop"); left != 1 {
		fail("date-time key delete left %d rows of kind stop", left)
	}
}

// Rows are addressed by both key columns: an update or delete of (A, 1)
// leaves (A, 2) and (B, 1) alone.
func checkCompositeKey(db *gorm.DB) {
	for _, l := range []map[string]interface{}{
		{"orderNo": "A", "lineNo": 1, "item": "pen"},
		{"orderNo": "A", "lineNo": 2, "item": "ink", "qty": 3},
		{"orderNo": "B", "lineNo": 1, "item": "pad"},
	} {
		ok("POST", "/api/ord/orderLines", l)
	}
	if got := row(ok("GET", "/api/ord/orderLines/key?orderNo=A&lineNo=2", nil)); got["item"] != "ink" || got["qty"] != 3.0 {
		fail("composite key get: %v", got)
	}
	if got := row(ok("GET", "/api/ord/orderLines/key?orderNo=B&lineNo=1", nil)); got["qty"] != 1.0 {
		fail("the default quantity was not filled in: %v", got)
	}
	ok("PUT", "/api/ord/orderLines", map[string]interface{}{"orderNo": "A", "lineNo": 1, "item": "pencil"})
	if n := count(db, "order-lines", "item = ?", "pencil"); n != 1 {
		fail("composite key update changed %d rows", n)
	}
	ok("DELETE", "/api/ord/orderLines", []map[string]interface{}{{"orderNo": "A", "lineNo": 1}})
	p := list("/api/ord/orderLines")
	left := map[string]bool{}
	for _, l := range p.List {
		left[l["orderNo"].(string)+l["item"].(string)] = true
	}
	if p.Total != 2 || !left["Aink"] || !left["Bpad"] {
		fail("composite key delete must remove only (A, 1): %+v", p)
	}
	ok("DELETE", "/api/ord/orderLines", []map[string]interface{}{})
	if n := count(db, "order-lines", "1 = 1"); n != 2 {
		fail("an empty delete removed rows: %d left", n)
	}
	if r := call("GET", "/api/ord/orderLines/key?orderNo=A&lineNo=x", nil); r.Code == 200 {
		fail("a key part that is no number was accepted")
	}
}

// A table without a key is listed; nothing else is served.
func checkNoKey(db *gorm.DB) {
	for _, q := range []string{"SELECT 1", "SELECT 2"} {
		if err := db.Exec("INSERT INTO slow_log_copy (user_host, query_time, sql_text) VALUES ('u', '00:00:01', ?)", q).Error; err != nil {
			fail("insert: %v", err)
		}
	}
	if p := list("/api/slo/slowLogCopy?pageSize=1"); p.Total != 2 || len(p.List) != 1 {
		fail("list without key: %+v", p)
	}
	for _, method := range []string{"POST", "PUT", "DELETE"} {
		if status, _ := send(method, "/api/slo/slowLogCopy", map[string]interface{}{}); status != http.StatusNotFound {
			fail("%s on a table without key answered HTTP %d", method, status)
		}
	}
	if status, _ := send("GET", "/api/slo/slowLogCopy/1", nil); status != http.StatusNotFound {
		fail("get by key on a table without key answered HTTP %d", status)
	}
}
