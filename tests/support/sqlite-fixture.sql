-- The SQLite fixture database, made into a file by the tests
-- (sqlite_fixture.h). One table per shape the SQLite catalogue must read:
-- rowid keys with and without AUTOINCREMENT, a key that is no rowid, a
-- composite WITHOUT ROWID key, foreign keys with rules (one to the parent's
-- primary key without naming columns, one composite), unique, partial and
-- expression indexes, typeless and generated columns, names that need
-- quotes, Chinese names and a view.
CREATE TABLE customer (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email VARCHAR(120) NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT 'n/a',
  score REAL DEFAULT 0.5,
  note,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX customer_lower_email ON customer (lower(email));

CREATE TABLE product (
  sku integer primary key,
  title NVARCHAR(200) NOT NULL,
  price NUMERIC(12,2),
  code CHAR(8)
);
CREATE UNIQUE INDEX product_code ON product (code);

CREATE TABLE "order header" (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL,
  "status" VARCHAR(16) NOT NULL DEFAULT 'new',
  total DECIMAL(10,2),
  total_cents INTEGER GENERATED ALWAYS AS (CAST(total * 100 AS INTEGER)) VIRTUAL,
  FOREIGN KEY (customer_id) REFERENCES customer (id) ON DELETE RESTRICT
);
CREATE INDEX "order header by customer" ON "order header" (customer_id);

CREATE TABLE order_line (
  order_id INTEGER NOT NULL REFERENCES "order header" (id) ON DELETE CASCADE,
  line_no INT NOT NULL,
  sku INTEGER REFERENCES product ON UPDATE CASCADE ON DELETE SET NULL,
  qty INT NOT NULL DEFAULT 1,
  PRIMARY KEY (order_id, line_no)
) WITHOUT ROWID;

CREATE TABLE shipment (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL,
  line_no INTEGER NOT NULL,
  shipped_at TEXT,
  FOREIGN KEY (order_id, line_no) REFERENCES order_line (order_id, line_no) ON DELETE CASCADE ON UPDATE NO ACTION
);

CREATE TABLE tag (
  name TEXT PRIMARY KEY,
  color TEXT
);
CREATE UNIQUE INDEX tag_color ON tag (color) WHERE color IS NOT NULL;

CREATE TABLE 用户 (
  编号 INTEGER PRIMARY KEY,
  名称 VARCHAR(50) NOT NULL
);

CREATE VIEW customer_orders AS
  SELECT c.id, c.name, count(o.id) AS orders
  FROM customer AS c LEFT JOIN "order header" AS o ON o.customer_id = c.id
  GROUP BY c.id;

INSERT INTO customer (email, name) VALUES ('a@example.com', 'A');
INSERT INTO "order header" (customer_id, total) VALUES (1, 12.5);
