-- The kind contract's schema on MySQL/MariaDB (see ../contract_test.cpp):
-- five tables, one with a foreign key and an index on it, one unique key,
-- comments on tables and one column, and a name holding "%" and "_".
SET NAMES utf8mb4;
DROP DATABASE IF EXISTS vintrel_contract;
CREATE DATABASE vintrel_contract CHARACTER SET utf8mb4;
USE vintrel_contract;

CREATE TABLE customer (
  id int NOT NULL PRIMARY KEY,
  name varchar(40) NOT NULL COMMENT '姓名',
  email varchar(80) DEFAULT NULL,
  UNIQUE KEY uk_customer_email (email)
) ENGINE=InnoDB COMMENT='客户';

CREATE TABLE orders (
  id int NOT NULL PRIMARY KEY,
  customer_id int NOT NULL,
  total decimal(10,2) DEFAULT NULL,
  KEY idx_orders_customer (customer_id),
  CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES customer (id) ON DELETE CASCADE
) ENGINE=InnoDB COMMENT='订单';

CREATE TABLE order_note (id int NOT NULL PRIMARY KEY, order_id int, body text) ENGINE=InnoDB COMMENT='备注';
CREATE TABLE `rate%_table` (id int NOT NULL PRIMARY KEY) ENGINE=InnoDB;
CREATE TABLE region (id int NOT NULL PRIMARY KEY, name varchar(20)) ENGINE=InnoDB;
