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
