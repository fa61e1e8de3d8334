-- Tables that broke the shipped code templates, one per kind of fault:
-- column defaults, key shapes and types, names that are no identifiers
-- (spaces, dashes, dots, back-quotes, "$", leading digits, reserved words of
-- Go, Java and TypeScript, Chinese), ENUM and SET values with quotes and
-- commas, generated columns, very long comments. Loaded into the test
-- MariaDB by schema_templates_test.cpp; creates the schema codegen_corpus.
SET SQL_MODE = '';
DROP SCHEMA IF EXISTS codegen_corpus;
CREATE SCHEMA codegen_corpus DEFAULT CHARACTER SET utf8mb4;
USE codegen_corpus;

-- Defaults as the server writes them: quoted strings (a quote and HTML
-- characters inside), the empty string, bits, a zero date, expressions, and
-- "NULL" for a nullable column without a default.
CREATE TABLE defaults_demo (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  rating VARCHAR(10) NOT NULL DEFAULT 'G',
  empty_text VARCHAR(10) NOT NULL DEFAULT '',
  quoted VARCHAR(40) NOT NULL DEFAULT 'it''s <b>&amp;</b> "x" + y',
  flags BIT(3) NOT NULL DEFAULT b'101',
  zero_date DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  made_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  price DECIMAL(8,2) NOT NULL DEFAULT 9.99,
  note VARCHAR(20) NULL,
  null_text VARCHAR(10) NULL DEFAULT 'NULL'
);

-- Every key type the mapping produces, each as the only key column.
CREATE TABLE key_tinyint (id TINYINT UNSIGNED NOT NULL PRIMARY KEY, name VARCHAR(20));
CREATE TABLE key_smallint (id SMALLINT NOT NULL PRIMARY KEY, name VARCHAR(20));
CREATE TABLE key_mediumint (id MEDIUMINT NOT NULL PRIMARY KEY, name VARCHAR(20));
CREATE TABLE key_bigint_unsigned (id BIGINT UNSIGNED NOT NULL PRIMARY KEY, name VARCHAR(20));
CREATE TABLE key_decimal (amount DECIMAL(10,2) NOT NULL PRIMARY KEY, name VARCHAR(20));
CREATE TABLE key_text (code VARCHAR(32) NOT NULL PRIMARY KEY, name VARCHAR(20) NOT NULL, qty INT);
CREATE TABLE key_binary (hash VARBINARY(16) NOT NULL PRIMARY KEY, payload BLOB);
CREATE TABLE key_date (day DATE NOT NULL PRIMARY KEY, visits INT NOT NULL DEFAULT 0);
CREATE TABLE `event log` (
  happened_at DATETIME NOT NULL PRIMARY KEY,
  `event kind` VARCHAR(20) NOT NULL,
  `detail$` VARCHAR(100)
) COMMENT 'events by their time';

-- A composite key, a table without a key whose first column is a time
-- (like the server's slow_log), and a view.
CREATE TABLE `order-lines` (
  order_no VARCHAR(20) NOT NULL,
  line_no INT NOT NULL,
  item VARCHAR(40) NOT NULL,
  qty INT NOT NULL DEFAULT 1,
  PRIMARY KEY (order_no, line_no)
);
CREATE TABLE slow_log_copy (
  start_time TIMESTAMP(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  user_host MEDIUMTEXT NOT NULL,
  query_time TIME(6) NOT NULL,
  sql_text MEDIUMTEXT NOT NULL
);
CREATE VIEW `order totals` AS SELECT order_no AS `order no`, SUM(qty) AS `total qty` FROM `order-lines` GROUP BY order_no;

-- Column names that are no identifiers or are reserved words.
CREATE TABLE odd_columns (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `zip code` VARCHAR(10),
  `unit-price` DECIMAL(8,2),
  `a.b` INT,
  `back``tick` VARCHAR(10),
  `cost$` INT,
  `1st place` VARCHAR(10),
  `2nd` INT,
  `class` VARCHAR(10) NOT NULL,
  `func` VARCHAR(10),
  `type` VARCHAR(10),
  `default` VARCHAR(10),
  `interface` VARCHAR(10),
  `package` VARCHAR(10),
  `function` VARCHAR(10),
  `let` VARCHAR(10),
  `typeof` VARCHAR(10),
  `long` BIGINT,
  `public` TINYINT,
  `select` VARCHAR(10),
  `it's` VARCHAR(10),
  `a+b<c>&d` VARCHAR(10)
);

-- Table names that are no identifiers, begin with a digit, are reserved
-- words, or give a module name that is a reserved word.
CREATE TABLE `x$stmt_stats` (id INT PRIMARY KEY, stmt VARCHAR(100));
CREATE TABLE `my table` (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE `order-items` (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE `1st_table` (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE `weird``name.v2` (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE `class` (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE `interface` (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE int_rates (id INT PRIMARY KEY, rate DECIMAL(6,3));
CREATE TABLE new_orders (id INT PRIMARY KEY, label VARCHAR(20));
CREATE TABLE `for` (id INT PRIMARY KEY, label VARCHAR(20));

-- ENUM values with quotes and commas, SET values with quotes (a SET value
-- cannot hold a comma; its default lists two), and generated columns.
CREATE TABLE choices (
  id INT PRIMARY KEY,
  mood ENUM('it''s ok', 'a,b', 'say "hi"', '<b>') NOT NULL DEFAULT 'a,b',
  tags SET('x''y', 'p"q', 'plain') DEFAULT 'x''y,plain',
  price DECIMAL(8,2) NOT NULL,
  qty INT NOT NULL,
  total DECIMAL(10,2) AS (price * qty) STORED,
  label VARCHAR(40) AS (CONCAT(mood, ':', qty)) VIRTUAL
);

-- Chinese names, and very long comments with line breaks, quotes and HTML.
CREATE TABLE `用户信息` (
  `编号` INT NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT '主键',
  `用户名` VARCHAR(30) NOT NULL COMMENT '用户的名字',
  `年龄` INT COMMENT '年龄（岁）'
) COMMENT '用户信息表';
CREATE TABLE long_comments (
  id INT PRIMARY KEY COMMENT 'key',
  body TEXT
) COMMENT 'A table comment that goes on and on. It has "double" and ''single'' quotes, <tags>, a & b, a + b,
a second line, and then it goes on: lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est laborum. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est laborum. 表注释也可以很长，很长，很长。';
ALTER TABLE long_comments MODIFY body TEXT COMMENT 'A column comment as long as a column comment may be, with "quotes", ''apostrophes'', <b>tags</b>, & and +,
line breaks,
and more: lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est laborum. 列注释。';
