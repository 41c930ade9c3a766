-- K4200 database: the codes every installation starts with. Loaded after schema.sql into the
-- same database. Rows that exist already are kept as they are, so loading again changes nothing
-- an operator has edited.
--
-- The built-in operator "ipdb" is not here: its initial password is chosen when the instance is
-- created and stored as a hash, so the instance script inserts that row itself.

SET NAMES utf8mb4;

-- Call types: "TH" and three digits. Calls that no tariff applies to are given TH002.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('TH001', '市话', ''),
  ('TH002', '国内长途', ''),
  ('TH003', '国际长途', ''),
  ('TH004', '港澳台长途', ''),
  ('TH005', '本地手机', ''),
  ('TH006', '外地手机', ''),
  ('TH007', '特服号码', ''),
  ('TH008', '免费电话', ''),
  ('TH009', '声讯电话', ''),
  ('TH010', '卫星电话', '');

-- Box types: the value is the number of ports.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('ET001', '8口EIA', '8'),
  ('ET002', '16口EIA', '16'),
  ('ET003', '32口EIA', '32');

-- Operator rights: RT001 every menu, RT002 the cashier's menus.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('RT001', '超级用户', ''),
  ('RT002', '收银员', '');

-- Ways to dispose of a single ticket.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('BT001', '修改话单话费', ''),
  ('BT002', '置为下个用户话单', ''),
  ('BT003', '置为呆死帐话单', '');

-- Lock manager operations.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('OP001', '开锁', '0'),
  ('OP002', '闭锁', '1');

-- Paper types: the value names the folder under report/ that holds that paper's report files;
-- R58 and R80 are receipt rolls of that width in millimetres, which the receipt is laid out on.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('PT001', 'A4纸', 'A4'),
  ('PT002', 'A5纸', 'A5'),
  ('PT003', 'B5纸', 'B5'),
  ('PT004', '58mm卷纸', 'R58'),
  ('PT005', '80mm卷纸', 'R80');

-- Operation log codes, so the log view can name each row's operation.
INSERT IGNORE INTO tbl_param_code (param_code, param_name, param_value) VALUES
  ('CZ001', '首次预存款', ''),
  ('CZ002', '增加预存款', ''),
  ('CZ003', '追加预存款', ''),
  ('CZ004', '退还全部预存款', ''),
  ('CZ005', '退还部分预存款', ''),
  ('CZ006', '缴纳话费', ''),
  ('CZ007', '预存款用完闭锁', ''),
  ('CM007', '备份和检测数据库', ''),
  ('CM008', '恢复数据库', ''),
  ('CM009', '清理数据库', ''),
  ('CM010', '启用新资费', '');
