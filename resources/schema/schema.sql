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
  name VARCHAR(200),
  department VARCHAR(200),
  street VARCHAR(200),
  town VARCHAR(100),
  postcode VARCHAR(20),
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
  index_id BIGINT DEFAULT 0,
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
  replicated INTEGER DEFAULT 0
);
CREATE INDEX ix_qord_message_source ON QORD_MESSAGE (source, send);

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
  document_type INTEGER DEFAULT 0,
  name VARCHAR(250),
  file_name VARCHAR(250),
  data @BLOB@,
  state INTEGER DEFAULT 0,
  created TIMESTAMP DEFAULT @NOW@,
  createdby INTEGER,
  valid_from TIMESTAMP,
  xmlcfg TEXT
);
CREATE INDEX ix_document_object ON Document (customer_id, object_sn);

CREATE TABLE Documentdetail (
  guid VARCHAR(40) NOT NULL PRIMARY KEY,
  item_guid VARCHAR(40),
  name VARCHAR(250),
  count DOUBLE PRECISION,
  priceperunit DOUBLE PRECISION,
  price DOUBLE PRECISION,
  value DOUBLE PRECISION,
  flag1 INTEGER,
  flag4 INTEGER,
  xmlcfg TEXT
);
CREATE INDEX ix_documentdetail_item ON Documentdetail (item_guid);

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
