-- One table per lint rule that MariaDB can break; `clean` and the view break
-- none. (MariaDB makes every primary-key column NOT NULL and gives every
-- foreign key an index, so nullable-primary-key is tested on the Doris-like
-- server and fk-without-index has no table here.)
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

CREATE VIEW clean_view AS SELECT id, user_name FROM clean;
