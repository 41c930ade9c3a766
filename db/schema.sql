-- K4200 database: every table the programs read and write. Loaded into the current database
-- (the installer and the instance script create "ipdb" first), so the same file also builds
-- private copies for tests. Safe to load again: nothing that exists is changed.
--
-- Conventions the programs rely on:
--   * times are text "YYYY-MM-DD hh:mm:ss" and are compared as text;
--   * money in the ticket and pay tables is in fen, tariff prices are in yuan;
--   * every value travels as SQL text and is read back as text.

SET NAMES utf8mb4;

-- Tickets of ended (or cut-off) calls not yet moved to the history. The history table below has
-- exactly the same columns in the same order: rows are copied with "insert ... select *".
CREATE TABLE IF NOT EXISTS tbl_ticket (
  eia_name       VARCHAR(50)      NOT NULL DEFAULT '',
  eia_no         INT              NOT NULL DEFAULT 0,
  port_no        INT              NOT NULL DEFAULT 0,
  csn            INT UNSIGNED     NOT NULL DEFAULT 0,
  caller         VARCHAR(20)      NOT NULL DEFAULT '',
  called         VARCHAR(28)      NOT NULL DEFAULT '',
  valid_flag     TINYINT UNSIGNED NOT NULL DEFAULT 0,
  caller_flag    CHAR(1)          NOT NULL DEFAULT '0',
  start_time     VARCHAR(19)      NOT NULL DEFAULT '',
  end_time       VARCHAR(19)      NOT NULL DEFAULT '',
  time_span      INT UNSIGNED     NOT NULL DEFAULT 0,
  stime_span     VARCHAR(9)       NOT NULL DEFAULT '',
  counter        INT UNSIGNED     NOT NULL DEFAULT 0,
  total_fee      DECIMAL(18,6)    NOT NULL DEFAULT 0,
  discounted_fee DECIMAL(18,6)    NOT NULL DEFAULT 0,
  pay_flag       CHAR(1)          NOT NULL DEFAULT '0',
  user_csn       VARCHAR(64)      NOT NULL DEFAULT '',
  call_type      VARCHAR(6)       NOT NULL DEFAULT '',
  rate           DECIMAL(18,6)    NOT NULL DEFAULT 0,
  reserv1        VARCHAR(64)      NOT NULL DEFAULT '',
  reserv2        VARCHAR(64)      NOT NULL DEFAULT '',
  -- a booth's unpaid tickets, its cut-off tickets, and the moves at settlement
  KEY idx_ticket_booth (eia_name, port_no, pay_flag),
  -- single-ticket disposition works by serial number
  KEY idx_ticket_csn (csn)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tbl_ticket_hist (
  eia_name       VARCHAR(50)      NOT NULL DEFAULT '',
  eia_no         INT              NOT NULL DEFAULT 0,
  port_no        INT              NOT NULL DEFAULT 0,
  csn            INT UNSIGNED     NOT NULL DEFAULT 0,
  caller         VARCHAR(20)      NOT NULL DEFAULT '',
  called         VARCHAR(28)      NOT NULL DEFAULT '',
  valid_flag     TINYINT UNSIGNED NOT NULL DEFAULT 0,
  caller_flag    CHAR(1)          NOT NULL DEFAULT '0',
  start_time     VARCHAR(19)      NOT NULL DEFAULT '',
  end_time       VARCHAR(19)      NOT NULL DEFAULT '',
  time_span      INT UNSIGNED     NOT NULL DEFAULT 0,
  stime_span     VARCHAR(9)       NOT NULL DEFAULT '',
  counter        INT UNSIGNED     NOT NULL DEFAULT 0,
  total_fee      DECIMAL(18,6)    NOT NULL DEFAULT 0,
  discounted_fee DECIMAL(18,6)    NOT NULL DEFAULT 0,
  pay_flag       CHAR(1)          NOT NULL DEFAULT '0',
  user_csn       VARCHAR(64)      NOT NULL DEFAULT '',
  call_type      VARCHAR(6)       NOT NULL DEFAULT '',
  rate           DECIMAL(18,6)    NOT NULL DEFAULT 0,
  reserv1        VARCHAR(64)      NOT NULL DEFAULT '',
  reserv2        VARCHAR(64)      NOT NULL DEFAULT '',
  -- The history view asks for tickets that started at or after one time and ended at or before
  -- another, optionally of one booth: a recent period is found by its start, an old one by its
  -- end. The purge deletes by end time too.
  KEY idx_hist_start (start_time),
  KEY idx_hist_end (end_time),
  KEY idx_hist_booth (eia_name, port_no, start_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One key per stored call: end time, box number, port and called number run together. The key
-- compares byte for byte, so no two different calls can be taken for the same one.
CREATE TABLE IF NOT EXISTS tbl_dup_check (
  Ind_dup VARCHAR(96) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
  UNIQUE KEY Ind_dup (Ind_dup)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Cash operations: deposits, refunds and settlements.
CREATE TABLE IF NOT EXISTS tbl_pay_record (
  user_csn          VARCHAR(64) NOT NULL DEFAULT '',
  user_id           VARCHAR(30) NOT NULL DEFAULT '',
  phone_id          INT         NOT NULL DEFAULT 0,
  total_fee         DOUBLE      NOT NULL DEFAULT 0,
  acc_derate_fee    DOUBLE      NOT NULL DEFAULT 0,
  singal_derate_fee DOUBLE      NOT NULL DEFAULT 0,
  service_fee       DOUBLE      NOT NULL DEFAULT 0,
  actual_fee        DOUBLE      NOT NULL DEFAULT 0,
  imprest_fee       DOUBLE      NOT NULL DEFAULT 0,
  cash_pay          DOUBLE      NOT NULL DEFAULT 0,
  refoundment       DOUBLE      NOT NULL DEFAULT 0,
  oper_date         VARCHAR(19) NOT NULL DEFAULT '',
  oper_mode         VARCHAR(10) NOT NULL DEFAULT '',
  -- a serial stamps one record and the tickets it paid: a repeat must fail, not stamp two
  UNIQUE KEY uk_pay_csn (user_csn),
  -- a phone's open balance row
  KEY idx_pay_phone (phone_id, oper_mode),
  -- an operator's serial numbers and his income statistics
  KEY idx_pay_oper (user_id, user_csn),
  KEY idx_pay_oper_date (user_id, oper_date),
  -- the purge deletes by date
  KEY idx_pay_date (oper_date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Operation log.
CREATE TABLE IF NOT EXISTS tbl_sys_log (
  date_time VARCHAR(19) NOT NULL DEFAULT '',
  user_id   VARCHAR(30) NOT NULL DEFAULT '',
  oper_type VARCHAR(10) NOT NULL DEFAULT '',
  memo      TEXT        NOT NULL,
  KEY idx_log_time (date_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Operators. passwd holds an Argon2id hash string (or, until its owner next logs in, a
-- password in the older scrambled form).
CREATE TABLE IF NOT EXISTS tbl_sys_user (
  user_id    VARCHAR(30)  NOT NULL,
  passwd     VARCHAR(128) NOT NULL DEFAULT '',
  user_autho VARCHAR(10)  NOT NULL DEFAULT '',
  PRIMARY KEY (user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Parameters and code lists (call types, box types, rights, ...).
CREATE TABLE IF NOT EXISTS tbl_param_code (
  param_code  VARCHAR(20)  NOT NULL,
  param_name  VARCHAR(100) NOT NULL DEFAULT '',
  param_value VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (param_code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Configured boxes.
CREATE TABLE IF NOT EXISTS tbl_eia_info (
  eia_name VARCHAR(50) NOT NULL,
  comm_no  INT         NOT NULL DEFAULT 0,
  port_num INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (eia_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Booth phones.
CREATE TABLE IF NOT EXISTS tbl_phone (
  phone_id  INT         NOT NULL,
  eia_name  VARCHAR(50) NOT NULL DEFAULT '',
  port_no   INT         NOT NULL DEFAULT 0,
  phone_num VARCHAR(30) NOT NULL DEFAULT '',
  PRIMARY KEY (phone_id),
  KEY idx_phone_box (eia_name, port_no)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Callee prefixes. Read by position (user_no, group_no, rate, address); a prefix occurs once,
-- so an import replaces the row of an existing prefix.
CREATE TABLE IF NOT EXISTS tbl_cgrp (
  user_no  VARCHAR(30) NOT NULL,
  group_no VARCHAR(10) NOT NULL DEFAULT '',
  rate     DOUBLE      NOT NULL DEFAULT 0,
  address  VARCHAR(40) NOT NULL DEFAULT '',
  PRIMARY KEY (user_no),
  KEY idx_cgrp_group (group_no)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Charging formulas, read by position.
CREATE TABLE IF NOT EXISTS tbl_formula (
  formulaid   INT    NOT NULL,
  startdur    INT    NOT NULL DEFAULT 0,
  startcount  INT    NOT NULL DEFAULT 0,
  starttariff DOUBLE NOT NULL DEFAULT 0,
  dur         INT    NOT NULL DEFAULT 0,
  count       INT    NOT NULL DEFAULT 0,
  tariff      DOUBLE NOT NULL DEFAULT 0,
  type        INT    NOT NULL DEFAULT 0,
  PRIMARY KEY (formulaid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One formula per call type.
CREATE TABLE IF NOT EXISTS tbl_rule (
  group_no  VARCHAR(10) NOT NULL,
  formulaid INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (group_no)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Mobile number segments and their cities, imported from outside.
CREATE TABLE IF NOT EXISTS tbl_mobile (
  mobilehlr VARCHAR(20) NOT NULL DEFAULT '',
  city      VARCHAR(50) NOT NULL DEFAULT '',
  KEY idx_mobile_hlr (mobilehlr),
  KEY idx_mobile_city (city)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A shop of a chain: its database's clock, written every few seconds by the database's own
-- scheduler and replicated with the shop's other rows, so the head office can tell up to which
-- moment it holds all of them.
CREATE TABLE IF NOT EXISTS tbl_chain_clock (
  id        TINYINT UNSIGNED NOT NULL,
  shop_time VARCHAR(19)      NOT NULL DEFAULT '',
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
