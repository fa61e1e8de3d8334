-- The kind contract's schema on PostgreSQL (see ../contract_test.cpp), in
-- schema "contract" of database vintrel_contract, owned by the test user.
-- Run as the superuser by psql.
CREATE DATABASE vintrel_contract OWNER vintrel ENCODING 'UTF8' TEMPLATE template0;
\connect vintrel_contract
SET ROLE vintrel;
CREATE SCHEMA contract;
SET search_path = contract;

CREATE TABLE customer (id integer PRIMARY KEY, name varchar(40) NOT NULL, email varchar(80));
CREATE UNIQUE INDEX uk_customer_email ON customer (email);
COMMENT ON TABLE customer IS '客户';
COMMENT ON COLUMN customer.name IS '姓名';

CREATE TABLE orders (
  id integer PRIMARY KEY,
  customer_id integer NOT NULL CONSTRAINT fk_orders_customer REFERENCES customer (id) ON DELETE CASCADE,
  total numeric(10,2)
);
CREATE INDEX idx_orders_customer ON orders (customer_id);
COMMENT ON TABLE orders IS '订单';

CREATE TABLE order_note (id integer PRIMARY KEY, order_id integer, body text);
COMMENT ON TABLE order_note IS '备注';
CREATE TABLE "rate%_table" (id integer PRIMARY KEY);
CREATE TABLE region (id integer PRIMARY KEY, name varchar(20));
