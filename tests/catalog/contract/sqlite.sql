-- The kind contract's schema as a SQLite file (see ../contract_test.cpp).
-- SQLite keeps no comments.
CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, email VARCHAR(80));
CREATE UNIQUE INDEX uk_customer_email ON customer (email);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customer (id) ON DELETE CASCADE,
  total DECIMAL(10,2)
);
CREATE INDEX idx_orders_customer ON orders (customer_id);
CREATE TABLE order_note (id INTEGER PRIMARY KEY, order_id INTEGER, body TEXT);
CREATE TABLE "rate%_table" (id INTEGER PRIMARY KEY);
CREATE TABLE region (id INTEGER PRIMARY KEY, name VARCHAR(20));
