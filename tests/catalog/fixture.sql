-- Schema the catalogue readers are tested on: what real schemas have.
-- Comments with quotes, backslashes and non-ASCII text, a composite primary key, unsigned and zero-fill types,
-- tinyint(1), decimal, json, datetime and timestamp, a view, and a table
-- whose name needs quoting. MariaDB keeps identifiers, comments and
-- defaults in 3-byte UTF-8 (a 4-byte character there becomes "?"), so the
-- 4-byte character lives in a row value.
SET NAMES utf8mb4;
CREATE DATABASE vintrel_fixture CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE vintrel_fixture;

CREATE TABLE sys_user (
  id bigint(20) unsigned NOT NULL AUTO_INCREMENT COMMENT '用户ID',
  user_name varchar(30) NOT NULL DEFAULT '' COMMENT 'login name: it''s "quoted" \\ here',
  nick_name varchar(30) DEFAULT NULL COMMENT '昵称',
  status tinyint(1) NOT NULL DEFAULT 1 COMMENT '状态（0正常 1停用）',
  balance decimal(12,2) unsigned zerofill DEFAULT NULL COMMENT '余额',
  score int(5) unsigned zerofill NOT NULL DEFAULT 0,
  profile json DEFAULT NULL COMMENT 'json profile',
  created_at datetime(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3) COMMENT '创建时间',
  updated_at timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_user_name (user_name)
) ENGINE=InnoDB COMMENT='用户信息表 — it''s "users"';

CREATE TABLE user_role (
  user_id bigint(20) NOT NULL COMMENT '用户ID',
  role_id bigint(20) NOT NULL COMMENT '角色ID',
  granted_on date DEFAULT NULL,
  PRIMARY KEY (user_id, role_id),
  KEY idx_role (role_id)
) ENGINE=InnoDB COMMENT='用户和角色关联表';

CREATE TABLE `odd``name table` (
  `the id` int NOT NULL,
  `note``s` varchar(20) DEFAULT 'n/a' COMMENT 'back-quote in a column name',
  PRIMARY KEY (`the id`)
) ENGINE=InnoDB COMMENT='needs quoting';

-- Columns added out of creation order: the catalogue must still list them
-- by position.
CREATE TABLE event_log (
  message text NOT NULL,
  level enum('debug','info','error') NOT NULL DEFAULT 'info'
) ENGINE=Aria COMMENT='';
ALTER TABLE event_log ADD COLUMN id int unsigned NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST;
ALTER TABLE event_log ADD COLUMN logged_at datetime DEFAULT NULL AFTER id;

CREATE VIEW v_active_user AS SELECT id, user_name FROM sys_user WHERE status = 0;

INSERT INTO sys_user (user_name, nick_name, status) VALUES ('admin', '管理员', 0), ('guest', '😀 smile', 1), ('nobody', NULL, 1);

-- A schema with more tables than one page, for paging and filters.
CREATE DATABASE vintrel_paging CHARACTER SET utf8mb4;
USE vintrel_paging;
DELIMITER //
CREATE PROCEDURE make_tables()
BEGIN
  DECLARE i INT DEFAULT 1;
  WHILE i <= 23 DO
    SET @ddl = CONCAT('CREATE TABLE t', LPAD(i, 2, '0'), ' (id int PRIMARY KEY) COMMENT ''table ', i, '''');
    PREPARE s FROM @ddl;
    EXECUTE s;
    DEALLOCATE PREPARE s;
    SET i = i + 1;
  END WHILE;
END //
DELIMITER ;
CALL make_tables();
DROP PROCEDURE make_tables;
CREATE TABLE `percent%_table` (id int PRIMARY KEY);
