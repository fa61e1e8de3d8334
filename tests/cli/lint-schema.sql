-- One table per lint rule that MariaDB can break; `clean`, `orders`,
-- `shipment`, `order_tag` and the view break none. (MariaDB makes every
-- primary-key column NOT NULL, so nullable-primary-key is tested on the
-- Doris-like server.)
CREATE TABLE clean (
  id bigint PRIMARY KEY COMMENT 'key',
  user_name varchar(20) COMMENT 'name'
) COMMENT 'breaks no rule';

CREATE TABLE no_key (
  name varchar(20) COMMENT 'name'
) COMMENT 'no primary key';

CREATE TABLE no_table_comment (
  id bigint PRIMARY KEY COMMENT 'key'
);

CREATE TABLE no_column_comment (
  id bigint PRIMARY KEY COMMENT 'key',
  note text
) COMMENT 'a column without comment';

CREATE TABLE reserved (
  id bigint PRIMARY KEY COMMENT 'key',
  `package` varchar(20) COMMENT 'a keyword of Go, Java and TypeScript'
) COMMENT 'a reserved word';

-- A name with a blank is no identifier, and no snake_case either.
CREATE TABLE bad_identifier (
  id bigint PRIMARY KEY COMMENT 'key',
  `zip code` varchar(10) COMMENT 'blank inside'
) COMMENT 'no identifier';

CREATE TABLE NameStyle (
  id bigint PRIMARY KEY COMMENT 'key'
) COMMENT 'not snake_case';

CREATE TABLE orders (
  id bigint PRIMARY KEY COMMENT 'key'
) COMMENT 'referenced by the foreign keys below';

-- MariaDB gives a foreign key an index of its own when none begins with its
-- columns; with the checks off that index can be dropped, as a restored dump
-- or a hand-made change leaves it.
CREATE TABLE order_line (
  id bigint PRIMARY KEY COMMENT 'key',
  order_id bigint COMMENT 'order',
  CONSTRAINT fk_line_order FOREIGN KEY (order_id) REFERENCES orders (id)
) COMMENT 'a foreign key without index';
SET foreign_key_checks = 0;
ALTER TABLE order_line DROP INDEX fk_line_order;
SET foreign_key_checks = 1;

-- Covered by the first part of a composite index.
CREATE TABLE shipment (
  id bigint PRIMARY KEY COMMENT 'key',
  order_id bigint COMMENT 'order',
  sent_at datetime COMMENT 'when',
  KEY by_order_sent (order_id, sent_at),
  CONSTRAINT fk_shipment_order FOREIGN KEY (order_id) REFERENCES orders (id)
) COMMENT 'a foreign key an index begins with';

-- Covered by the first part of the primary key.
CREATE TABLE order_tag (
  order_id bigint COMMENT 'order',
  tag varchar(20) COMMENT 'tag',
  PRIMARY KEY (order_id, tag),
  CONSTRAINT fk_tag_order FOREIGN KEY (order_id) REFERENCES orders (id)
) COMMENT 'a foreign key the primary key begins with';

CREATE VIEW clean_view AS SELECT id, user_name FROM clean;
