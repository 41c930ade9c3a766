-- The demonstration tariff that scripts/run gives a new instance: Beijing and Guangzhou are
-- domestic long-distance calls (TH002 国内长途 of the seed data), priced by formula 1: 0.50 for
-- the first three minutes, then 0.20 a minute. Rows the shop has already are left alone.
INSERT IGNORE INTO tbl_cgrp (user_no, group_no, rate, address) VALUES
  ('010', 'TH002', 0.25, '北京'), ('020', 'TH002', 0.25, '广州');
INSERT IGNORE INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1);
INSERT IGNORE INTO tbl_rule VALUES ('TH002', 1);
