-- Stored procedures of the customer database on PostgreSQL. The embedded
-- engine runs the same logic in C++ (TdbMain); both are reached by one call.
-- Each function is one statement ending with a line "$$;".

-- The workstation reports that it is alive: counts the reports in its row.
CREATE OR REPLACE FUNCTION qor_client_live(p_customer_id INTEGER, p_client_id INTEGER)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE client SET live_counter = COALESCE(live_counter, 0) + 1
   WHERE customer_id = p_customer_id AND client_id = p_client_id;
END;
$$;

-- A reader reports times of an object to its on-line row. Mode 1: the time
-- of the logger's last GPS position (the tiles compare it with the last save).
CREATE OR REPLACE FUNCTION qors_p_objectonline_dt(p_mode INTEGER, p_object_sn VARCHAR, p_dt_datalogger TIMESTAMP,
                                                  p_dt_gps TIMESTAMP)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF p_mode = 1 THEN
    UPDATE objectonline SET dt_gps = p_dt_gps WHERE object_sn = p_object_sn;
  END IF;
END;
$$;
