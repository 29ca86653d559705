-- Customer database of Tavrin: one source for PostgreSQL and SQLite.
--
-- The database layer turns it into either engine's text (TqorSchema):
--   @AUTOID@   identifier the server gives (PostgreSQL identity, SQLite rowid key)
--   @BLOB@     binary column (BYTEA / BLOB)
--   @NOW@      current local time as a column default
--   @YEAR@     the suffix of the yearly data tables ("" for the main one, "_2024" ...)
-- Statements end with ";" at the end of a line. A block between
-- "-- @begin yearly" and "-- @end yearly" is the template of the yearly tables.
-- Names are unquoted (PostgreSQL folds them to lower case, SQLite ignores
-- case); reserved words are quoted in lower case ("user", "key").
-- Audit columns: time_id_created, time_id_changed (rows of TimeData),
-- user_id_changed, timestamp_changed.
-- Changing the schema: add statements at the end of the matching section and
-- raise QOR_SchemaVersion in TqorSchema::kVersion.

CREATE TABLE QOR_SchemaVersion (
  schema_version INTEGER NOT NULL PRIMARY KEY,
  created TIMESTAMP DEFAULT @NOW@
);

-- Change stamps of the cached tables; the cache refreshes it first on every pass.
CREATE TABLE TableState (
  table_name VARCHAR(64) NOT NULL PRIMARY KEY,
  timestamp_changed TIMESTAMP
);

CREATE TABLE TimeData (
  time_id @AUTOID@,
  customer_id INTEGER,
  client_id INTEGER,
  datalogger_id INTEGER,
  time_pc TIMESTAMP,
  time_datalogger TIMESTAMP,
  state INTEGER DEFAULT 0
);

-- ---------------------------------------------------------------- model
CREATE TABLE Customer (
  customer_id INTEGER NOT NULL PRIMARY KEY,
  name VARCHAR(255),
  department VARCHAR(255),
  street VARCHAR(200),
  town VARCHAR(100),
  postcode VARCHAR(20),
  name_short VARCHAR(10),
  country VARCHAR(50),
  ico VARCHAR(20),
  dic VARCHAR(20),
  web VARCHAR(50),
  phone VARCHAR(20),
  email VARCHAR(50),
  contact_user_id INTEGER DEFAULT 0,
  department_short VARCHAR(10),
  department_building VARCHAR(50),
  department_floor VARCHAR(5),
  department_location VARCHAR(50),
  department_contact_user_id INTEGER DEFAULT 0,
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);

CREATE TABLE Client (
  customer_id INTEGER NOT NULL,
  client_id INTEGER NOT NULL,
  name_pc VARCHAR(100),
  place VARCHAR(200),
  ip_address VARCHAR(100),
  mac_address VARCHAR(30),
  check_in TIMESTAMP,
  check_out TIMESTAMP,
  live_counter INTEGER DEFAULT 0,
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, client_id)
);

CREATE TABLE HardwareArea (
  customer_id INTEGER NOT NULL,
  hardware_area_id INTEGER NOT NULL,
  hardware_area_name VARCHAR(100),
  hardware_area_description VARCHAR(250),
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, hardware_area_id)
);

CREATE TABLE Location (
  location_id @AUTOID@,
  customer_id INTEGER NOT NULL,
  name VARCHAR(100),
  customer_name_long VARCHAR(200),
  customer_street VARCHAR(200),
  customer_town VARCHAR(100),
  customer_postcode VARCHAR(20),
  department VARCHAR(200),
  department_street VARCHAR(200),
  department_town VARCHAR(100),
  department_postcode VARCHAR(20),
  customer_name_short VARCHAR(50),
  customer_ico VARCHAR(20),
  customer_dic VARCHAR(20),
  department_short VARCHAR(50),
  department_building VARCHAR(100),
  department_name_long VARCHAR(200),
  department_name_short VARCHAR(50),
  department_ico VARCHAR(20),
  department_dic VARCHAR(20),
  datalogger_ids VARCHAR(100),
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE UNIQUE INDEX ux_location_key ON Location (customer_id, location_id);

CREATE TABLE Object (
  customer_id INTEGER NOT NULL,
  object_id INTEGER NOT NULL,
  object_sn VARCHAR(30),
  number VARCHAR(50),
  name VARCHAR(100),
  name_long VARCHAR(250),
  criterion1 VARCHAR(100),
  criterion2 VARCHAR(100),
  criterion3 VARCHAR(100),
  place_name VARCHAR(100),
  place_number VARCHAR(50),
  socket_number VARCHAR(50),
  object_description VARCHAR(250),
  manufacturer VARCHAR(100),
  object_type VARCHAR(100),
  serial_number VARCHAR(100),
  capacity VARCHAR(50),
  capacity_unit VARCHAR(20),
  regulator VARCHAR(100),
  difference VARCHAR(10),
  difference_unit VARCHAR(20),
  responsible1 INTEGER,
  responsible2 INTEGER,
  alternate_object_id INTEGER,
  inventory_number VARCHAR(100),
  aggregates_rotation VARCHAR(20),
  monitored_from TIMESTAMP,
  monitored_to TIMESTAMP,
  qor_calibration_from TIMESTAMP,
  qor_calibration_to TIMESTAMP,
  qor_validation_from TIMESTAMP,
  qor_validation_to TIMESTAMP,
  save_interval_on INTEGER,
  save_interval_off INTEGER,
  save_interval_ac INTEGER,
  save_datalogger TIMESTAMP,
  text_alarm_show BOOLEAN DEFAULT FALSE,
  text_alarm VARCHAR(1024),
  text_crash_show BOOLEAN DEFAULT FALSE,
  text_crash VARCHAR(1024),
  central_alarm_mode INTEGER DEFAULT 0,
  central_crash_mode INTEGER DEFAULT 0,
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 1,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, object_id)
);
CREATE INDEX ix_object_sn ON Object (customer_id, object_sn);

CREATE TABLE LocationObject (
  customer_id INTEGER NOT NULL,
  object_id INTEGER NOT NULL,
  location_id INTEGER NOT NULL,
  object_sn VARCHAR(30),
  active INTEGER DEFAULT 1,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, object_id)
);
CREATE INDEX ix_locationobject_location ON LocationObject (customer_id, location_id);
CREATE INDEX ix_locationobject_sn ON LocationObject (customer_id, object_sn);

CREATE TABLE ObjectOnline (
  customer_id INTEGER NOT NULL,
  object_id INTEGER NOT NULL,
  object_sn VARCHAR(30),
  state INTEGER DEFAULT 111,
  velin_state INTEGER DEFAULT 0,
  created TIMESTAMP,
  accepted TIMESTAMP,
  delayedto TIMESTAMP,
  clients_watch VARCHAR(65),
  title2 VARCHAR(200),
  dt_gps TIMESTAMP,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, object_id)
);

CREATE TABLE Datalogger (
  datalogger_id @AUTOID@,
  customer_id INTEGER NOT NULL,
  serial_number VARCHAR(30),
  datalogger_sn VARCHAR(30),
  version VARCHAR(30),
  connection_type INTEGER DEFAULT 0,
  ip_address VARCHAR(100),
  port INTEGER,
  address VARCHAR(30),
  hardware_area_id INTEGER,
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE UNIQUE INDEX ux_datalogger_key ON Datalogger (customer_id, datalogger_id);
CREATE INDEX ix_datalogger_sn ON Datalogger (customer_id, datalogger_sn);

CREATE TABLE Modul (
  modul_id @AUTOID@,
  customer_id INTEGER NOT NULL,
  datalogger_id INTEGER,
  datalogger_sn VARCHAR(30),
  modul_sn VARCHAR(30),
  serial_number VARCHAR(30),
  address VARCHAR(30),
  type INTEGER,
  modul_type VARCHAR(30),
  hardware_area_id INTEGER,
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE UNIQUE INDEX ux_modul_key ON Modul (customer_id, modul_id);
CREATE INDEX ix_modul_datalogger ON Modul (customer_id, datalogger_id);
CREATE INDEX ix_modul_sn ON Modul (customer_id, modul_sn);

CREATE TABLE Element (
  customer_id INTEGER NOT NULL,
  element_id INTEGER NOT NULL,
  datalogger_id INTEGER,
  modul_id INTEGER,
  element_sn VARCHAR(30),
  modul_sn VARCHAR(30),
  datalogger_sn VARCHAR(30),
  type INTEGER DEFAULT 0,
  element_address VARCHAR(30),
  ram_address INTEGER,
  name VARCHAR(100),
  index_id VARCHAR(30),
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, element_id)
);
CREATE INDEX ix_element_modul ON Element (customer_id, modul_id, element_id);
CREATE INDEX ix_element_sn ON Element (customer_id, element_sn);

CREATE TABLE DataOnline (
  customer_id INTEGER NOT NULL,
  element_id INTEGER NOT NULL,
  datalogger_id INTEGER,
  modul_id INTEGER,
  value DOUBLE PRECISION,
  state INTEGER DEFAULT 111,
  valuec DOUBLE PRECISION,
  statec INTEGER,
  time_id INTEGER DEFAULT 0,
  time_pc TIMESTAMP,
  time_datalogger TIMESTAMP,
  time_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, element_id)
);

CREATE TABLE ObjectElement (
  customer_id INTEGER NOT NULL,
  objectelement_id INTEGER NOT NULL,
  object_id INTEGER NOT NULL,
  element_id INTEGER,
  element_order_number INTEGER DEFAULT 0,
  active INTEGER DEFAULT 1,
  state INTEGER DEFAULT 0,
  time_id_state_changed INTEGER DEFAULT 0,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, objectelement_id)
);
CREATE INDEX ix_objectelement_object ON ObjectElement (customer_id, object_id, element_order_number);
CREATE INDEX ix_objectelement_element ON ObjectElement (customer_id, element_id);

CREATE TABLE MassPrinting (
  report_id @AUTOID@,
  customer_id INTEGER NOT NULL,
  report_name VARCHAR(100),
  report_time_start TIMESTAMP,
  report_interval INTEGER DEFAULT 0,
  active BOOLEAN DEFAULT TRUE,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE UNIQUE INDEX ux_massprinting_key ON MassPrinting (customer_id, report_id);

CREATE TABLE XmlTemplate (
  "key" VARCHAR(100) NOT NULL PRIMARY KEY,
  customer_id INTEGER DEFAULT 0,
  typ VARCHAR(10),
  type_name VARCHAR(50),
  master VARCHAR(100),
  slave VARCHAR(100),
  xml TEXT,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE INDEX ix_xmltemplate_type ON XmlTemplate (typ, type_name);

-- State rows of loggers and objects that the logger service keeps.
CREATE TABLE QOR_State (
  customer_id INTEGER NOT NULL,
  row_type INTEGER NOT NULL,
  id INTEGER NOT NULL,
  datalogger_id INTEGER,
  state INTEGER DEFAULT 0,
  state_datetime TIMESTAMP,
  ntf_nocomm_counter INTEGER DEFAULT 0,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, row_type, id)
);

-- ---------------------------------------------------------------- users and lookups
-- The older user table, kept in step by the users editor.
CREATE TABLE "user" (
  customer_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  first_name VARCHAR(100),
  last_name VARCHAR(100),
  title1 VARCHAR(30),
  title2 VARCHAR(30),
  personal_id VARCHAR(30),
  department VARCHAR(100),
  user_function VARCHAR(100),
  phone1 VARCHAR(30),
  phone2 VARCHAR(30),
  phone3 VARCHAR(30),
  email1 VARCHAR(100),
  cardid VARCHAR(50),
  level INTEGER DEFAULT 0,
  active BOOLEAN DEFAULT TRUE,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, user_id)
);

-- Users and contacts; password holds the SHA-1 digest (40 upper-case hex digits).
CREATE TABLE nUSERS (
  user_id INTEGER NOT NULL PRIMARY KEY,
  customer_id INTEGER NOT NULL,
  first_name VARCHAR(100),
  last_name VARCHAR(100),
  password VARCHAR(128),
  level INTEGER DEFAULT 0,
  personal_id VARCHAR(30),
  title1 VARCHAR(30) DEFAULT '',
  title2 VARCHAR(30) DEFAULT '',
  department VARCHAR(100),
  user_function VARCHAR(100),
  phone1 VARCHAR(30),
  phone2 VARCHAR(30),
  phone3 VARCHAR(30),
  email1 VARCHAR(100),
  cardid VARCHAR(50),
  active BOOLEAN DEFAULT TRUE,
  only_contact BOOLEAN DEFAULT FALSE,
  xmlcfg TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE UNIQUE INDEX ux_nusers_key ON nUSERS (customer_id, user_id);

CREATE TABLE nTYPESCATEGORY (
  category_id INTEGER NOT NULL PRIMARY KEY,
  category_name VARCHAR(100),
  active BOOLEAN DEFAULT TRUE
);

CREATE TABLE nSHOWTYPES (
  show_type_id INTEGER NOT NULL PRIMARY KEY,
  category_id INTEGER,
  text_value INTEGER DEFAULT 0,
  cz_type_text VARCHAR(100),
  sk_type_text VARCHAR(100),
  de_type_text VARCHAR(100),
  an_type_text VARCHAR(100),
  active BOOLEAN DEFAULT TRUE
);
CREATE INDEX ix_nshowtypes_category ON nSHOWTYPES (category_id);

CREATE TABLE nCOMPANY (
  company_id INTEGER NOT NULL PRIMARY KEY,
  customer_id INTEGER,
  name VARCHAR(200),
  name_short VARCHAR(50),
  street VARCHAR(200),
  town VARCHAR(100),
  postcode VARCHAR(20),
  country VARCHAR(100),
  ico VARCHAR(20),
  dic VARCHAR(20),
  web VARCHAR(200),
  phone VARCHAR(50),
  email VARCHAR(100),
  contact_user_id INTEGER,
  department VARCHAR(200),
  department_short VARCHAR(50),
  department_building VARCHAR(100),
  department_floor VARCHAR(50),
  department_location VARCHAR(100),
  department_contact_user_id INTEGER,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);

CREATE TABLE nLocationCompany (
  customer_id INTEGER NOT NULL,
  location_id INTEGER NOT NULL,
  company_id INTEGER,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP,
  PRIMARY KEY (customer_id, location_id)
);

CREATE TABLE nBACKGROUNDIMAGES (
  image_id INTEGER NOT NULL PRIMARY KEY,
  customer_id INTEGER,
  image_name VARCHAR(100),
  image_data @BLOB@,
  active BOOLEAN DEFAULT TRUE
);

-- Recorded words of the spoken announcements (WAV data).
CREATE TABLE VOICEDATA (
  voice_id INTEGER NOT NULL PRIMARY KEY,
  name VARCHAR(100),
  data @BLOB@,
  ok BOOLEAN DEFAULT TRUE
);

-- Who is notified of an object's alarms and crashes.
CREATE TABLE ALARMLINK (
  link_id INTEGER NOT NULL PRIMARY KEY,
  customer_id INTEGER NOT NULL,
  object_id INTEGER NOT NULL,
  user_id INTEGER,
  email_alarm BOOLEAN DEFAULT FALSE,
  email_crash BOOLEAN DEFAULT FALSE,
  email_format INTEGER DEFAULT 0,
  sms_alarm BOOLEAN DEFAULT FALSE,
  sms_crash BOOLEAN DEFAULT FALSE,
  call_alarm BOOLEAN DEFAULT FALSE,
  call_crash BOOLEAN DEFAULT FALSE,
  time_from TIME,
  time_to TIME,
  active BOOLEAN DEFAULT TRUE,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE INDEX ix_alarmlink_object ON ALARMLINK (customer_id, object_id);

-- ---------------------------------------------------------------- journal and requests
CREATE TABLE Journal (
  journal_id @AUTOID@,
  customer_id INTEGER NOT NULL,
  client_id INTEGER,
  user_id INTEGER,
  location_id INTEGER,
  object_id INTEGER,
  object_sn VARCHAR(30),
  datalogger_id INTEGER,
  modul_id INTEGER,
  element_id INTEGER,
  sensor_id INTEGER,
  journal_type INTEGER DEFAULT 0,
  message_type INTEGER DEFAULT 0,
  message_short VARCHAR(250),
  message_long TEXT,
  time_datalogger TIMESTAMP,
  timestamp_created TIMESTAMP DEFAULT @NOW@,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  user_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE INDEX ix_journal_time ON Journal (customer_id, timestamp_created);
CREATE INDEX ix_journal_object ON Journal (customer_id, object_id, timestamp_created);

-- Requests to the logger service (change types: 2 siren test, 741 object on/off ...).
CREATE TABLE ChangeHandling (
  change_id @AUTOID@,
  customer_id INTEGER NOT NULL,
  client_id INTEGER,
  client_id_source INTEGER,
  client_id_destination INTEGER DEFAULT 0,
  datalogger_id INTEGER,
  change_type INTEGER NOT NULL,
  state INTEGER DEFAULT 1,
  progress INTEGER DEFAULT 0,
  request TEXT,
  response TEXT,
  time_id_created INTEGER DEFAULT 0,
  time_id_changed INTEGER DEFAULT 0,
  timestamp_changed TIMESTAMP
);
CREATE INDEX ix_changehandling_state ON ChangeHandling (customer_id, state, change_type);

-- Messages to a GSM service (SMS and voice calls).
CREATE TABLE GsmTask (
  id @AUTOID@,
  refid INTEGER,
  item_type INTEGER DEFAULT 0,
  phone_number VARCHAR(30),
  message TEXT,
  status INTEGER DEFAULT 0,
  timestamp TIMESTAMP DEFAULT @NOW@
);
CREATE INDEX ix_gsmtask_status ON GsmTask (status);

-- Requests and answers of hand-held readers of boxes.
CREATE TABLE QorTask (
  id @AUTOID@,
  device_sn VARCHAR(30),
  device_type INTEGER,
  reader VARCHAR(100),
  message TEXT,
  dt_reply TIMESTAMP
);
CREATE INDEX ix_qortask_device ON QorTask (device_type, device_sn, dt_reply);

CREATE TABLE QORD_MESSAGE (
  id @AUTOID@,
  message_id INTEGER,
  source VARCHAR(30),
  barcode VARCHAR(100),
  message_type INTEGER DEFAULT 0,
  send TIMESTAMP,
  inserted TIMESTAMP DEFAULT @NOW@,
  gps_id INTEGER,
  gps_id_src INTEGER,
  latitude DOUBLE PRECISION,
  longitude DOUBLE PRECISION,
  prikaz_jizdy VARCHAR(100),
  arli_ok INTEGER,
  arli_chyba INTEGER,
  replicated INTEGER DEFAULT 0,
  destination VARCHAR(30),
  message TEXT,
  reply TEXT,
  status INTEGER
);
CREATE INDEX ix_qord_message_source ON QORD_MESSAGE (source, send);

-- Trip orders of a box customer, copied from its dispatch system: the box
-- that should travel and the bar codes the driver scans.
CREATE TABLE PELX_PRIKAZ_JIZDY_BACKUP (
  id @AUTOID@,
  prikaz_jizdy BIGINT,
  ozn_dok VARCHAR(30),
  rok_dok INTEGER,
  datum_trasy TIMESTAMP,
  trasa VARCHAR(100),
  ridic VARCHAR(100),
  spz VARCHAR(20),
  object_sn VARCHAR(30),
  arli_ok VARCHAR(100),
  arli_chyba VARCHAR(100),
  pobocka VARCHAR(50)
);
CREATE INDEX ix_pelx_prikaz_jizdy_datum ON PELX_PRIKAZ_JIZDY_BACKUP (datum_trasy);
CREATE INDEX ix_qord_message_barcode ON QORD_MESSAGE (barcode);
-- Older trip orders (document years up to 2020), in the same layout.
CREATE TABLE PELX_PRIKAZ_JIZDY_BACKUP2 (
  id @AUTOID@,
  prikaz_jizdy BIGINT,
  ozn_dok VARCHAR(30),
  rok_dok INTEGER,
  datum_trasy TIMESTAMP,
  trasa VARCHAR(100),
  ridic VARCHAR(100),
  spz VARCHAR(20),
  object_sn VARCHAR(30),
  arli_ok VARCHAR(100),
  arli_chyba VARCHAR(100),
  pobocka VARCHAR(50)
);
CREATE INDEX ix_pelx_prikaz_jizdy2_datum ON PELX_PRIKAZ_JIZDY_BACKUP2 (datum_trasy);
CREATE INDEX ix_pelx_prikaz_jizdy_dok ON PELX_PRIKAZ_JIZDY_BACKUP (ozn_dok, rok_dok);
CREATE INDEX ix_pelx_prikaz_jizdy_pkj ON PELX_PRIKAZ_JIZDY_BACKUP (prikaz_jizdy);
CREATE INDEX ix_pelx_prikaz_jizdy2_dok ON PELX_PRIKAZ_JIZDY_BACKUP2 (ozn_dok, rok_dok);
CREATE INDEX ix_pelx_prikaz_jizdy2_pkj ON PELX_PRIKAZ_JIZDY_BACKUP2 (prikaz_jizdy);
-- Drivers and vehicles of a box customer with the vehicle's cooling code.
CREATE TABLE pelx_ridic (
  id @AUTOID@,
  ridic VARCHAR(100),
  spz VARCHAR(20),
  chlazeni INTEGER
);
CREATE INDEX ix_pelx_ridic_spz ON pelx_ridic (spz);
-- Archived storage-and-transport protocols and the values they printed.
CREATE TABLE PELX_StorageProtocol (
  id @AUTOID@,
  PKJ VARCHAR(30),
  ozn_dok INTEGER,
  rok SMALLINT,
  object_sn VARCHAR(30),
  ridic VARCHAR(100),
  spz VARCHAR(20),
  dtStart TIMESTAMP,
  dtStop TIMESTAMP,
  PrintTable BOOLEAN DEFAULT FALSE,
  userid SMALLINT,
  dtcreated TIMESTAMP,
  dtchanged TIMESTAMP,
  modified BOOLEAN DEFAULT FALSE,
  trasa VARCHAR(100),
  varianta VARCHAR(10),
  SensorInt BOOLEAN DEFAULT FALSE,
  SensorExt BOOLEAN DEFAULT FALSE,
  SensorIntD BOOLEAN DEFAULT FALSE,
  SensorExtD BOOLEAN DEFAULT FALSE
);
CREATE INDEX ix_pelx_storageprotocol_dok ON PELX_StorageProtocol (ozn_dok, rok);
CREATE INDEX ix_pelx_storageprotocol_box ON PELX_StorageProtocol (object_sn, dtStart);
CREATE TABLE PELX_StorageProtocol_detail (
  id INTEGER NOT NULL,
  time_datalogger TIMESTAMP,
  object_sn VARCHAR(30),
  p0 DOUBLE PRECISION, p1 DOUBLE PRECISION, p2 DOUBLE PRECISION,
  p3 DOUBLE PRECISION, p4 DOUBLE PRECISION, p5 DOUBLE PRECISION,
  s0 INTEGER, s1 INTEGER, s2 INTEGER, s3 INTEGER, s4 INTEGER, s5 INTEGER,
  orig0 DOUBLE PRECISION,
  orig1 DOUBLE PRECISION
);
CREATE INDEX ix_pelx_storageprotocol_detail ON PELX_StorageProtocol_detail (id, time_datalogger);

-- ---------------------------------------------------------------- recorded data
-- Wide tables: one row per save of the logger, value<n>/state<n> for the
-- n-th object element. Read by object_sn and time_object.
-- time_object is local wall-clock time (the other programs of the
-- installation write and read it so): when summer time ends the hour
-- repeats, and its rows share times with the hour before. The tables
-- therefore have a plain index on (object_sn, time_object), never a unique
-- key, so no row of the repeated hour is refused.
-- @begin yearly
CREATE TABLE ObjectDataUser@YEAR@ (
  customer_id INTEGER,
  object_id INTEGER,
  object_sn VARCHAR(30) NOT NULL,
  time_object TIMESTAMP NOT NULL,
  time_id INTEGER,
  objectstate INTEGER DEFAULT 0,
  savereason INTEGER DEFAULT 0,
  value0 DOUBLE PRECISION, state0 SMALLINT,
  value1 DOUBLE PRECISION, state1 SMALLINT,
  value2 DOUBLE PRECISION, state2 SMALLINT,
  value3 DOUBLE PRECISION, state3 SMALLINT,
  value4 DOUBLE PRECISION, state4 SMALLINT,
  value5 DOUBLE PRECISION, state5 SMALLINT,
  value6 DOUBLE PRECISION, state6 SMALLINT,
  value7 DOUBLE PRECISION, state7 SMALLINT,
  value8 DOUBLE PRECISION, state8 SMALLINT,
  value9 DOUBLE PRECISION, state9 SMALLINT,
  value10 DOUBLE PRECISION, state10 SMALLINT,
  value11 DOUBLE PRECISION, state11 SMALLINT,
  value12 DOUBLE PRECISION, state12 SMALLINT,
  value13 DOUBLE PRECISION, state13 SMALLINT,
  value14 DOUBLE PRECISION, state14 SMALLINT,
  value15 DOUBLE PRECISION, state15 SMALLINT
);
CREATE INDEX ix_objectdatauser@YEAR@_time ON ObjectDataUser@YEAR@ (object_sn, time_object);
-- @end yearly

-- The customer's corrected values; lock keeps a row from later corrections.
CREATE TABLE ObjectDataUserC (
  customer_id INTEGER,
  object_id INTEGER,
  object_sn VARCHAR(30) NOT NULL,
  time_object TIMESTAMP NOT NULL,
  time_id INTEGER,
  objectstate INTEGER DEFAULT 0,
  savereason INTEGER DEFAULT 0,
  lock BOOLEAN DEFAULT FALSE,
  value0 DOUBLE PRECISION, state0 SMALLINT,
  value1 DOUBLE PRECISION, state1 SMALLINT,
  value2 DOUBLE PRECISION, state2 SMALLINT,
  value3 DOUBLE PRECISION, state3 SMALLINT,
  value4 DOUBLE PRECISION, state4 SMALLINT,
  value5 DOUBLE PRECISION, state5 SMALLINT,
  value6 DOUBLE PRECISION, state6 SMALLINT,
  value7 DOUBLE PRECISION, state7 SMALLINT,
  value8 DOUBLE PRECISION, state8 SMALLINT,
  value9 DOUBLE PRECISION, state9 SMALLINT,
  value10 DOUBLE PRECISION, state10 SMALLINT,
  value11 DOUBLE PRECISION, state11 SMALLINT,
  value12 DOUBLE PRECISION, state12 SMALLINT,
  value13 DOUBLE PRECISION, state13 SMALLINT,
  value14 DOUBLE PRECISION, state14 SMALLINT,
  value15 DOUBLE PRECISION, state15 SMALLINT
);
CREATE INDEX ix_objectdatauserc_time ON ObjectDataUserC (object_sn, time_object);

-- Every reading of a logger (not only the saved ones).
CREATE TABLE ObjectDataDetail (
  customer_id INTEGER,
  object_id INTEGER,
  object_sn VARCHAR(30) NOT NULL,
  time_object TIMESTAMP NOT NULL,
  time_id INTEGER,
  objectstate INTEGER DEFAULT 0,
  savereason INTEGER DEFAULT 0,
  value0 DOUBLE PRECISION, state0 SMALLINT,
  value1 DOUBLE PRECISION, state1 SMALLINT,
  value2 DOUBLE PRECISION, state2 SMALLINT,
  value3 DOUBLE PRECISION, state3 SMALLINT,
  value4 DOUBLE PRECISION, state4 SMALLINT,
  value5 DOUBLE PRECISION, state5 SMALLINT,
  value6 DOUBLE PRECISION, state6 SMALLINT,
  value7 DOUBLE PRECISION, state7 SMALLINT,
  value8 DOUBLE PRECISION, state8 SMALLINT,
  value9 DOUBLE PRECISION, state9 SMALLINT,
  value10 DOUBLE PRECISION, state10 SMALLINT,
  value11 DOUBLE PRECISION, state11 SMALLINT,
  value12 DOUBLE PRECISION, state12 SMALLINT,
  value13 DOUBLE PRECISION, state13 SMALLINT,
  value14 DOUBLE PRECISION, state14 SMALLINT,
  value15 DOUBLE PRECISION, state15 SMALLINT
);
CREATE INDEX ix_objectdatadetail_time ON ObjectDataDetail (object_sn, time_object);

-- Older per-element data: DataUserObject holds one row per save, DataUser
-- and DataDetail one row per object element value of it.
CREATE TABLE DataUserObject (
  customer_id INTEGER NOT NULL,
  time_id INTEGER NOT NULL,
  object_id INTEGER,
  datalogger_id INTEGER,
  objectstate INTEGER DEFAULT 0,
  savereason INTEGER DEFAULT 0,
  time_object TIMESTAMP,
  time_pc TIMESTAMP,
  PRIMARY KEY (customer_id, time_id)
);
CREATE INDEX ix_datauserobject_object ON DataUserObject (customer_id, object_id, time_object);

CREATE TABLE DataUser (
  customer_id INTEGER NOT NULL,
  time_id INTEGER NOT NULL,
  element_id INTEGER NOT NULL,
  value DOUBLE PRECISION,
  state INTEGER,
  valuec DOUBLE PRECISION,
  statec INTEGER,
  PRIMARY KEY (customer_id, time_id, element_id)
);

CREATE TABLE DataDetail (
  customer_id INTEGER NOT NULL,
  time_id INTEGER NOT NULL,
  element_id INTEGER NOT NULL,
  value DOUBLE PRECISION,
  state INTEGER,
  PRIMARY KEY (customer_id, time_id, element_id)
);

-- Service events of a box (idvar 28673 to 28687). dt is local wall-clock
-- time as well: no unique key, so the repeated autumn hour keeps its events.
CREATE TABLE objectdataservis (
  object_sn VARCHAR(30) NOT NULL,
  dt TIMESTAMP NOT NULL,
  idvar INTEGER NOT NULL,
  value INTEGER
);
CREATE INDEX ix_objectdataservis_time ON objectdataservis (object_sn, dt);

CREATE TABLE QorObjectGPS (
  gps_id @AUTOID@,
  object_sn VARCHAR(30) NOT NULL,
  dt TIMESTAMP NOT NULL,
  latitude DOUBLE PRECISION,
  longitude DOUBLE PRECISION
);
CREATE INDEX ix_qorobjectgps_time ON QorObjectGPS (object_sn, dt);

-- Reverse-geocoding answers by position.
CREATE TABLE QorGpsCache (
  latitude DOUBLE PRECISION NOT NULL,
  longitude DOUBLE PRECISION NOT NULL,
  xmlcfg TEXT,
  timestamp_changed TIMESTAMP DEFAULT @NOW@,
  PRIMARY KEY (latitude, longitude)
);

-- ---------------------------------------------------------------- documents
CREATE TABLE Document (
  guid VARCHAR(40) NOT NULL PRIMARY KEY,
  customer_id INTEGER,
  object_id INTEGER,
  object_sn VARCHAR(30),
  document_type VARCHAR(10),
  name VARCHAR(250),
  file_name VARCHAR(250),
  data @BLOB@,
  state VARCHAR(30),
  created TIMESTAMP DEFAULT @NOW@,
  createdby VARCHAR(30),
  valid_from TIMESTAMP,
  valid_to TIMESTAMP,
  description VARCHAR(120),
  keywords VARCHAR(80),
  xmlcfg TEXT
);
CREATE INDEX ix_document_object ON Document (customer_id, object_sn);

-- Items of a service intervention: guid names the document (several items
-- per document), item_guid is the item's own key.
CREATE TABLE Documentdetail (
  item_guid VARCHAR(40) NOT NULL PRIMARY KEY,
  guid VARCHAR(40),
  name VARCHAR(250),
  count DOUBLE PRECISION,
  priceperunit DOUBLE PRECISION,
  price DOUBLE PRECISION,
  value DOUBLE PRECISION,
  flag1 VARCHAR(8),
  flag2 VARCHAR(8),
  flag3 VARCHAR(8),
  flag4 VARCHAR(8),
  xmlcfg TEXT
);
CREATE INDEX ix_documentdetail_document ON Documentdetail (guid);

CREATE TABLE DocumentAttachment (
  guid VARCHAR(40) NOT NULL PRIMARY KEY,
  item_guid VARCHAR(40),
  name VARCHAR(250),
  data @BLOB@,
  count DOUBLE PRECISION,
  priceperunit DOUBLE PRECISION,
  price DOUBLE PRECISION,
  flag1 INTEGER,
  flag4 INTEGER,
  xmlcfg TEXT
);
CREATE INDEX ix_documentattachment_item ON DocumentAttachment (item_guid);

-- ---------------------------------------------------------------- loggers of another make
CREATE TABLE TbExtLogger (
  id @AUTOID@,
  loggerid INTEGER,
  sn VARCHAR(30),
  name VARCHAR(100),
  model VARCHAR(100),
  manufacturer VARCHAR(100),
  protokol VARCHAR(100),
  comm_setup TEXT,
  note TEXT,
  datum TIMESTAMP,
  cur_time TIMESTAMP
);

CREATE TABLE TbExtHeader (
  id @AUTOID@,
  logger_id INTEGER,
  loggerid INTEGER,
  sn VARCHAR(30),
  name VARCHAR(100),
  model VARCHAR(100),
  manufacturer VARCHAR(100),
  protokol VARCHAR(100),
  note TEXT,
  datum TIMESTAMP,
  cur_time TIMESTAMP,
  system_start TIMESTAMP,
  system_stop TIMESTAMP,
  user_start TIMESTAMP,
  user_stop TIMESTAMP
);

CREATE TABLE TbExtData (
  id @AUTOID@,
  header_id INTEGER,
  logger_id INTEGER,
  datum TIMESTAMP,
  p0 DOUBLE PRECISION,
  p1 DOUBLE PRECISION,
  p2 DOUBLE PRECISION,
  p3 DOUBLE PRECISION
);
CREATE INDEX ix_tbextdata_header ON TbExtData (header_id, datum);

-- ---------------------------------------------------------------- laboratory
-- Calibration and validation records, orders, plans, predefined texts and
-- the address book. Every laboratory number has a unique key behind it, so
-- two workstations numbering at once cannot store the same number.
CREATE TABLE cv_object (
  object_number VARCHAR(6) NOT NULL PRIMARY KEY,
  object_name VARCHAR(255),
  object_name_long VARCHAR(255),
  object_type VARCHAR(100),
  object_manufacturer VARCHAR(100),
  object_description VARCHAR(255),
  object_serial_number VARCHAR(100),
  object_location VARCHAR(255),
  object_inventory_number VARCHAR(50),
  object_podminky TEXT
);

CREATE TABLE cv_set (
  customer_id INTEGER NOT NULL,
  object_number VARCHAR(6) NOT NULL,
  cv_set_id INTEGER NOT NULL,
  user_note VARCHAR(255),
  object_podminky TEXT,
  kvk_id INTEGER,
  created TIMESTAMP DEFAULT @NOW@,
  PRIMARY KEY (customer_id, object_number, cv_set_id)
);
CREATE INDEX ix_cv_set_kvk ON cv_set (kvk_id);

CREATE TABLE cv_element (
  object_number VARCHAR(6) NOT NULL,
  cv_set_id INTEGER NOT NULL,
  element_id INTEGER NOT NULL,
  element_order_number INTEGER,
  sensor_name VARCHAR(60),
  sensor_type VARCHAR(60),
  sensor_resolution VARCHAR(20),
  sensor_accuracy VARCHAR(20),
  sensor_unit VARCHAR(20),
  PRIMARY KEY (object_number, cv_set_id, element_id)
);
CREATE INDEX cv_tisk ON cv_element (object_number, cv_set_id, element_order_number);

CREATE TABLE cv_element_point (
  object_number VARCHAR(6) NOT NULL,
  cv_set_id INTEGER NOT NULL,
  calibration_point_id INTEGER NOT NULL,
  sensor_element_id INTEGER NOT NULL,
  etalon_element_id INTEGER,
  point_name VARCHAR(60),
  place_temperature VARCHAR(60),
  place_measure VARCHAR(255),
  metod_type VARCHAR(30),
  metod_name VARCHAR(60),
  metod_range VARCHAR(30),
  etalon_name VARCHAR(100),
  etalon_name_short VARCHAR(30),
  etalon_range VARCHAR(60),
  etalon_detail VARCHAR(255),
  etalon_ref_number VARCHAR(100),
  etalon_calibration_list_id VARCHAR(20),
  etalon_list_valid_to DATE,
  preparation_name VARCHAR(100),
  preparation_range VARCHAR(60),
  unc_1 VARCHAR(20),
  unc_2 VARCHAR(20),
  unc_3 VARCHAR(20),
  unc_4 VARCHAR(20),
  unc_5 VARCHAR(20),
  unc_6 VARCHAR(20),
  unc_resolution BOOLEAN DEFAULT TRUE,
  result_etalon VARCHAR(20),
  result_sensor VARCHAR(20),
  result_error VARCHAR(20),
  result_unc VARCHAR(20),
  result_accuracy VARCHAR(20),
  PRIMARY KEY (object_number, cv_set_id, sensor_element_id, calibration_point_id)
);
-- The print walks the points of one sensor of a set (the element's cv_tisk).
CREATE INDEX cv_tisk_point ON cv_element_point (object_number, cv_set_id, sensor_element_id);

CREATE TABLE cv_data (
  data_id @AUTOID@,
  object_number VARCHAR(6) NOT NULL,
  cv_set_id INTEGER NOT NULL,
  calibration_point_id INTEGER NOT NULL,
  element_id INTEGER NOT NULL,
  time TIMESTAMP,
  value DOUBLE PRECISION
);
CREATE INDEX ix_cv_data_point ON cv_data (object_number, cv_set_id, calibration_point_id, element_id);

CREATE TABLE cv_protocol (
  protocol_number VARCHAR(20) NOT NULL PRIMARY KEY,
  customer_id INTEGER NOT NULL,
  Protocol_type INTEGER,
  main_table_header VARCHAR(120),
  customer_name VARCHAR(255),
  customer_street VARCHAR(100),
  customer_postcode VARCHAR(20),
  customer_town VARCHAR(100),
  department_name VARCHAR(255),
  department_street VARCHAR(100),
  department_town VARCHAR(100),
  department_postcode VARCHAR(20),
  object_number VARCHAR(10),
  object_name VARCHAR(255),
  object_name_long VARCHAR(255),
  object_type VARCHAR(100),
  object_manufacturer VARCHAR(100),
  object_description VARCHAR(255),
  object_serial_number VARCHAR(100),
  object_inventory_number VARCHAR(50),
  measured_by VARCHAR(60),
  room_temperature VARCHAR(30),
  validator_name VARCHAR(60),
  validator_function VARCHAR(60)
);
CREATE INDEX ix_cv_protocol_customer ON cv_protocol (customer_id);

CREATE TABLE cv_protocol_link (
  protocol_number VARCHAR(20) NOT NULL,
  object_number VARCHAR(6) NOT NULL,
  cv_set_id INTEGER NOT NULL,
  PRIMARY KEY (protocol_number, object_number, cv_set_id)
);
CREATE INDEX ix_cv_protocol_link_set ON cv_protocol_link (object_number, cv_set_id);

CREATE TABLE cv_validation (
  object_number VARCHAR(6) NOT NULL,
  -- "KP-123-0001" is 11 characters, more past sequence 9999.
  protocol_number VARCHAR(20) NOT NULL,
  set_id INTEGER NOT NULL,
  customer_id INTEGER,
  customer_name VARCHAR(80),
  customer_street VARCHAR(80),
  customer_postcode VARCHAR(6),
  customer_town VARCHAR(80),
  department_name VARCHAR(80),
  department_street VARCHAR(80),
  department_postcode VARCHAR(6),
  department_town VARCHAR(80),
  object_name VARCHAR(60),
  object_type VARCHAR(60),
  object_manufacturer VARCHAR(60),
  object_description VARCHAR(60),
  object_serial_number VARCHAR(60),
  object_location VARCHAR(60),
  object_capacity VARCHAR(20),
  object_regulator VARCHAR(20),
  team_customer VARCHAR(60),
  team_wexa VARCHAR(60),
  kriterium TEXT,
  zaver TEXT,
  vydano DATE,
  mereno DATE,
  popis_obrazku TEXT,
  podminky TEXT,
  cal_set_id INTEGER,
  etalon_name VARCHAR(20),
  etalon_ref_number VARCHAR(20),
  etalon_calibration_list_id VARCHAR(20),
  etalon_list_valid_to DATE,
  metod_type VARCHAR(20),
  metod_name VARCHAR(60),
  metod_range VARCHAR(20),
  validator_name VARCHAR(40),
  validator_function VARCHAR(40),
  image1 @BLOB@,
  image2 @BLOB@,
  xmlcfg TEXT,
  object_inventory_number VARCHAR(50),
  neakreditovana BOOLEAN DEFAULT FALSE,
  podm_kal TEXT,
  object_name_long VARCHAR(120),
  image_text1 TEXT,
  PRIMARY KEY (object_number, set_id)
);
CREATE UNIQUE INDEX ux_cv_validation_number ON cv_validation (protocol_number);

CREATE TABLE cv_validation_chart (
  object_number VARCHAR(6) NOT NULL,
  protocol_number VARCHAR(20),
  set_id INTEGER NOT NULL,
  chart_id INTEGER NOT NULL,
  chart_name VARCHAR(40),
  print_chart BOOLEAN DEFAULT TRUE,
  chart_order INTEGER,
  plan_mereni TEXT,
  prubeh_mereni TEXT,
  invisibleelement VARCHAR(16),
  value_min VARCHAR(20),
  value_max VARCHAR(20),
  value_avg VARCHAR(20),
  value_max_stable VARCHAR(20),
  value_min_stable VARCHAR(20),
  value_avg_stable VARCHAR(20),
  value_max_defrost VARCHAR(20),
  value_max_time TIMESTAMP,
  value_min_time TIMESTAMP,
  value_filled VARCHAR(20),
  value_stable_from TIMESTAMP,
  value_stable_to TIMESTAMP,
  value_nejistota VARCHAR(20),
  chart_title VARCHAR(150),
  value_min_sensor VARCHAR(10),
  value_max_sensor VARCHAR(10),
  value_min_s_sensor VARCHAR(10),
  value_max_s_sensor VARCHAR(10),
  chart_scale_min VARCHAR(10),
  chart_scale_max VARCHAR(10),
  PRIMARY KEY (object_number, set_id, chart_id)
);
CREATE UNIQUE INDEX chart_uniq ON cv_validation_chart (object_number, set_id, chart_id);

CREATE TABLE cv_validation_chart_data (
  data_id @AUTOID@,
  object_number VARCHAR(6) NOT NULL,
  protocol_number VARCHAR(20),
  set_id INTEGER NOT NULL,
  chart_id INTEGER NOT NULL,
  chart_order INTEGER,
  element_id INTEGER,
  time_datalogger TIMESTAMP,
  p0 DOUBLE PRECISION,
  p1 DOUBLE PRECISION,
  p2 DOUBLE PRECISION,
  p3 DOUBLE PRECISION,
  p4 DOUBLE PRECISION,
  p5 DOUBLE PRECISION,
  p6 DOUBLE PRECISION,
  p7 DOUBLE PRECISION,
  p8 DOUBLE PRECISION,
  p9 DOUBLE PRECISION,
  p10 DOUBLE PRECISION,
  p11 DOUBLE PRECISION,
  p12 DOUBLE PRECISION,
  p13 DOUBLE PRECISION,
  p14 DOUBLE PRECISION,
  p15 DOUBLE PRECISION
);
CREATE INDEX "key" ON cv_validation_chart_data (object_number, set_id, chart_id, time_datalogger, data_id);

CREATE TABLE ValidationText (
  validation_text_id @AUTOID@,
  text_type VARCHAR(16) NOT NULL,
  text_description VARCHAR(60),
  validation_text TEXT
);
CREATE INDEX ix_validationtext_type ON ValidationText (text_type);

CREATE TABLE AddressBook (
  address_id @AUTOID@,
  address_id_master INTEGER DEFAULT 0,
  customer_id INTEGER,
  name VARCHAR(255),
  name_short VARCHAR(10),
  deparment VARCHAR(255),
  department_short VARCHAR(10),
  street VARCHAR(50),
  town VARCHAR(50),
  postcode VARCHAR(50),
  country VARCHAR(50),
  ico VARCHAR(20),
  dic VARCHAR(20),
  web VARCHAR(50),
  phone VARCHAR(20),
  email VARCHAR(50),
  building VARCHAR(50),
  floor VARCHAR(5)
);
CREATE INDEX ix_addressbook_master ON AddressBook (address_id_master);

CREATE TABLE cv_order (
  order_id SMALLINT NOT NULL PRIMARY KEY,
  order_number VARCHAR(20),
  order_state SMALLINT,
  order_created DATE,
  order_recieved DATE,
  order_note TEXT,
  customer_id SMALLINT,
  cust_address_id SMALLINT,
  cust_name VARCHAR(80),
  cust_street VARCHAR(80),
  cust_town VARCHAR(80),
  cust_postcode VARCHAR(6),
  dept_address_id SMALLINT,
  dept_name VARCHAR(80),
  dept_street VARCHAR(80),
  dept_town VARCHAR(80),
  dept_postcode VARCHAR(80),
  kvk_id INTEGER,
  order_recieved_channel VARCHAR(20),
  user_name VARCHAR(30)
);

CREATE TABLE cv_order_items (
  order_id SMALLINT NOT NULL,
  item_id SMALLINT NOT NULL,
  item_number VARCHAR(20),
  item_name VARCHAR(60),
  item_type VARCHAR(10),
  item_desc VARCHAR(120),
  item_qty SMALLINT,
  PRIMARY KEY (order_id, item_id)
);
CREATE INDEX rel ON cv_order_items (order_id);

CREATE TABLE cv_order_files (
  file_id @AUTOID@,
  order_id SMALLINT NOT NULL,
  name VARCHAR(40),
  type SMALLINT,
  content @BLOB@
);
CREATE INDEX ix_cv_order_files_order ON cv_order_files (order_id);

CREATE TABLE cv_kvk (
  kvk_id INTEGER NOT NULL PRIMARY KEY,
  kvk_state SMALLINT DEFAULT 0,
  created DATE,
  customer_id SMALLINT,
  address_id SMALLINT,
  order_id SMALLINT,
  info1 BOOLEAN DEFAULT FALSE,
  info2 BOOLEAN DEFAULT FALSE,
  info3 BOOLEAN DEFAULT FALSE,
  info4 BOOLEAN DEFAULT FALSE,
  info5 BOOLEAN DEFAULT FALSE,
  info6 BOOLEAN DEFAULT FALSE,
  info7 BOOLEAN DEFAULT FALSE,
  info8 BOOLEAN DEFAULT FALSE,
  info9 BOOLEAN DEFAULT FALSE
);
CREATE INDEX ix_cv_kvk_order ON cv_kvk (order_id);

CREATE TABLE cv_kvk_detail (
  detail_id @AUTOID@,
  kvk_id INTEGER NOT NULL,
  object_id INTEGER,
  object_id_master INTEGER,
  item_id INTEGER,
  Field_1 VARCHAR(255)
);
CREATE INDEX ix_cv_kvk_detail_kvk ON cv_kvk_detail (kvk_id);
