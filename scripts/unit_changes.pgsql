-- The change marks of the room board's tiles on the server engine; src/database/schema.cpp makes the
-- same table and triggers for the file engine (fileEngineMarkTriggers), and the two must agree. Every
-- change of a row a tile is computed from leaves a mark of its unit (a row of UnitChanges), in the
-- transaction of the change, whatever program, form or server made it. A recompute reads a unit's
-- marks before its rows and deletes exactly the marks it read once its tile is cached, so a mark
-- committed meanwhile stays for the next one; a Refresh recomputes only the units that have marks.
-- Marks are only ever added by a change, never updated, so two transactions marking the same units
-- in different orders do not wait for each other. The functions are replaced with the schema; a
-- trigger is created only where it is missing, since replacing one would lock its table against
-- every desk while the upgrade runs.

CREATE TABLE IF NOT EXISTS UnitChanges (
    Mark_id  BIGSERIAL    PRIMARY KEY,
    Hotel_id INTEGER      NOT NULL,
    Unit_id  VARCHAR(50)  NOT NULL
);

-- The units of the bill's open stays, whose totals the bill's rows make. The marks are written
-- inside every save of a bill, while it holds the hotel: written in PL/pgSQL, their statements are
-- planned once per connection, where an SQL function called from the trigger was planned at every
-- call.
CREATE OR REPLACE FUNCTION vw_MarkBillUnits(pHotel INTEGER, pBill NUMERIC) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO UnitChanges (Hotel_id, Unit_id)
        SELECT DISTINCT Hotel_id, Unit_id FROM Bills_b
        WHERE Hotel_id = pHotel AND Bill_id = pBill AND Checked_out = 0 AND Unit_id IS NOT NULL;
END
$$;

CREATE OR REPLACE FUNCTION vw_MarkUnit(pHotel INTEGER, pUnit TEXT) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF pUnit IS NOT NULL THEN
        INSERT INTO UnitChanges (Hotel_id, Unit_id) VALUES (pHotel, pUnit);
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION vw_MarkUnitChanges() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    r RECORD;
BEGIN
    FOR r IN SELECT * FROM (VALUES (1), (2)) AS side(n) LOOP
        -- 1: the row as it is now, 2: as it was.
        CONTINUE WHEN (r.n = 1 AND TG_OP = 'DELETE') OR (r.n = 2 AND TG_OP = 'INSERT');
        IF TG_TABLE_NAME = 'units' THEN
            IF r.n = 1 THEN
                PERFORM vw_MarkUnit(NEW.Hotel_id, NEW.Unit_id);
            ELSIF TG_OP = 'UPDATE' AND OLD.Unit_id IS DISTINCT FROM NEW.Unit_id THEN
                PERFORM vw_MarkUnit(OLD.Hotel_id, OLD.Unit_id);
            END IF;
        ELSIF TG_TABLE_NAME = 'unittypes' THEN
            IF r.n = 1 THEN
                INSERT INTO UnitChanges (Hotel_id, Unit_id)
                    SELECT Hotel_id, Unit_id FROM Units WHERE Hotel_id = NEW.Hotel_id AND Unit_type = NEW.Unit_type;
            ELSE
                INSERT INTO UnitChanges (Hotel_id, Unit_id)
                    SELECT Hotel_id, Unit_id FROM Units WHERE Hotel_id = OLD.Hotel_id AND Unit_type = OLD.Unit_type;
            END IF;
        ELSIF TG_TABLE_NAME = 'bills_b' THEN
            IF r.n = 1 THEN
                PERFORM vw_MarkBillUnits(NEW.Hotel_id, NEW.Bill_id);
                IF NEW.Checked_out = 0 THEN PERFORM vw_MarkUnit(NEW.Hotel_id, NEW.Unit_id); END IF;
            ELSE
                PERFORM vw_MarkBillUnits(OLD.Hotel_id, OLD.Bill_id);
                IF OLD.Checked_out = 0 THEN PERFORM vw_MarkUnit(OLD.Hotel_id, OLD.Unit_id); END IF;
            END IF;
        ELSIF TG_TABLE_NAME IN ('bills_a', 'bills_c') THEN
            IF r.n = 1 THEN
                PERFORM vw_MarkBillUnits(NEW.Hotel_id, NEW.Bill_id);
            ELSE
                PERFORM vw_MarkBillUnits(OLD.Hotel_id, OLD.Bill_id);
            END IF;
        ELSIF TG_TABLE_NAME = 'reservations' THEN
            IF r.n = 1 THEN
                PERFORM vw_MarkUnit(NEW.Hotel_id, NEW.Unit_id);
            ELSE
                PERFORM vw_MarkUnit(OLD.Hotel_id, OLD.Unit_id);
            END IF;
        ELSIF TG_TABLE_NAME = 'customers' AND r.n = 1 AND OLD.Cust_name IS DISTINCT FROM NEW.Cust_name THEN
            -- A guest's name is on the tiles of his open stays and live reservations.
            INSERT INTO UnitChanges (Hotel_id, Unit_id)
                SELECT NEW.Hotel_id, u FROM (
                    SELECT Unit_id AS u FROM Bills_b
                    WHERE Hotel_id = NEW.Hotel_id AND Cust_id = NEW.Cust_id AND Checked_out = 0
                    UNION SELECT Unit_id FROM Reservations
                    WHERE Hotel_id = NEW.Hotel_id AND Cust_id = NEW.Cust_id AND Deleted = 0) x
                WHERE u IS NOT NULL;
        END IF;
    END LOOP;
    RETURN NULL;
END
$$;

DO $$
DECLARE
    t TEXT;
BEGIN
    -- Made only when missing: even an index that exists would lock the table against every desk's
    -- marks while this runs.
    IF to_regclass('unitchanges_unit') IS NULL THEN
        CREATE INDEX UnitChanges_Unit ON UnitChanges (Hotel_id, Unit_id);
    END IF;
    FOREACH t IN ARRAY ARRAY['units', 'unittypes', 'bills_a', 'bills_b', 'bills_c', 'reservations'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'vw_uc_' || t
                       AND tgrelid = to_regclass(t)) THEN
            EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR UPDATE OR DELETE ON %I '
                           'FOR EACH ROW EXECUTE FUNCTION vw_MarkUnitChanges()', 'vw_uc_' || t, t);
        END IF;
    END LOOP;
    IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'vw_uc_customers' AND tgrelid = to_regclass('customers')) THEN
        CREATE TRIGGER vw_uc_customers AFTER UPDATE OF Cust_name ON Customers
            FOR EACH ROW WHEN (OLD.Cust_name IS DISTINCT FROM NEW.Cust_name) EXECUTE FUNCTION vw_MarkUnitChanges();
    END IF;
END
$$;
