-- Stored routines of the company database on the server engine, created (or replaced) with the schema
-- and again whenever the schema is brought up to date. The file engine gets the same functions from
-- src/database/schema_functions.cpp, registered on every SQLite connection; the two must agree.
--
-- Arguments are BIGINT so that integer literals, SMALLINT and INTEGER columns and bound values (sent as
-- 64-bit integers) all resolve to these functions. Every routine gives null when an argument is null.
-- Day numbers run from 1 Saturday to 7 Friday.

-- Pads a non-negative number with zeros to at least the given width (never cuts it, unlike lpad).
CREATE OR REPLACE FUNCTION vw_ZeroPad(pValue BIGINT, pWidth INTEGER) RETURNS TEXT
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT repeat('0', greatest(pWidth - length(pValue::text), 0)) || pValue::text
$$;

-- A yyyymmdd integer as "dd-mm-yyyy" (pRightLeft other than 1) or "yyyy-mm-dd" (pRightLeft 1); the
-- digits are taken as they stand, so Hijri dates format the same way. Empty for no date (0 or less).
CREATE OR REPLACE FUNCTION IntToDateStr(pDate BIGINT, pRightLeft BIGINT) RETURNS TEXT
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    y TEXT := vw_ZeroPad(pDate / 10000, 4);
    m TEXT := vw_ZeroPad(pDate / 100 % 100, 2);
    d TEXT := vw_ZeroPad(pDate % 100, 2);
BEGIN
    IF pDate <= 0 THEN
        RETURN '';
    ELSIF pRightLeft = 1 THEN
        RETURN y || '-' || m || '-' || d;
    END IF;
    RETURN d || '-' || m || '-' || y;
END
$$;

-- "hh:mm" of a time split into hours and minutes; with pShowAM 1 a 12-hour clock with the mark "a"/"p"
-- (pRightLeft 0) or "ص"/"م" (pRightLeft 1) appended, "p" from hour 12 on.
CREATE OR REPLACE FUNCTION vw_ClockText(pHours BIGINT, pMinutes BIGINT, pShowAM BIGINT, pRightLeft BIGINT)
RETURNS TEXT LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    h BIGINT := pHours;
    mark TEXT := '';
BEGIN
    IF pShowAM = 1 THEN
        IF pRightLeft = 0 THEN
            mark := CASE WHEN h > 11 THEN 'p' ELSE 'a' END;
        ELSIF pRightLeft = 1 THEN
            mark := CASE WHEN h > 11 THEN 'م' ELSE 'ص' END;
        END IF;
        IF h > 12 THEN
            h := h - 12;
        END IF;
    END IF;
    RETURN vw_ZeroPad(h, 2) || ':' || vw_ZeroPad(pMinutes, 2) || mark;
END
$$;

-- An hhmm time integer as text (see vw_ClockText); empty for 0 or less.
CREATE OR REPLACE FUNCTION sp_IntToTimeStr(pValue BIGINT, pShowAM BIGINT, pRightLeft BIGINT) RETURNS TEXT
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN pValue <= 0 THEN '' ELSE vw_ClockText(pValue / 100, pValue % 100, pShowAM, pRightLeft) END
$$;

-- A count of minutes from midnight as text (see vw_ClockText); empty for 0 or less.
CREATE OR REPLACE FUNCTION sp_MinIndexToTimeStr(pValue BIGINT, pShowAM BIGINT, pRightLeft BIGINT) RETURNS TEXT
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN pValue <= 0 THEN '' ELSE vw_ClockText(pValue / 60, pValue % 60, pShowAM, pRightLeft) END
$$;

-- The name of a day number, English (pRightLeft 0) or Arabic (1); empty for anything else.
CREATE OR REPLACE FUNCTION DayName(pDayNo BIGINT, pRightLeft BIGINT) RETURNS TEXT
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE
        WHEN pDayNo NOT BETWEEN 1 AND 7 THEN ''
        WHEN pRightLeft = 0 THEN (ARRAY['Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday',
                                        'Friday'])[pDayNo::INTEGER]
        WHEN pRightLeft = 1 THEN (ARRAY['السبت', 'الاحد', 'الاثنين', 'الثلاثاء', 'الاربعاء', 'الخميس',
                                        'الجمعة'])[pDayNo::INTEGER]
        ELSE ''
    END
$$;

-- The day number of a yyyymmdd date, Gregorian or (pHijri 1) on the tabular Hijri calendar that the
-- program's own date arithmetic uses; 0 for a date that does not exist.
CREATE OR REPLACE FUNCTION DateDayNo(pDate BIGINT, pHijri BIGINT) RETURNS INTEGER
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    y BIGINT := pDate / 10000;
    m BIGINT := pDate / 100 % 100;
    d BIGINT := pDate % 100;
    a BIGINT;
    yy BIGINT;
    mm BIGINT;
    jdn BIGINT;
BEGIN
    IF pDate <= 0 OR y < 1 OR m < 1 OR m > 12 OR d < 1 THEN
        RETURN 0;
    END IF;
    IF pHijri = 1 THEN
        -- Odd months have 30 days, even ones 29, the last one 30 in the 11 leap years of each 30.
        IF d > (CASE WHEN m % 2 = 1 OR (m = 12 AND (14 + 11 * y) % 30 < 11) THEN 30 ELSE 29 END) THEN
            RETURN 0;
        END IF;
        jdn := d + (59 * (m - 1) + 1) / 2 + (y - 1) * 354 + (3 + 11 * y) / 30 + 1948438;
    ELSE
        -- A CASE inside IF needs parentheses: PL/pgSQL ends the condition at the first THEN.
        IF d > (CASE
                    WHEN m IN (4, 6, 9, 11) THEN 30
                    WHEN m <> 2 THEN 31
                    WHEN y % 4 = 0 AND (y % 100 <> 0 OR y % 400 = 0) THEN 29
                    ELSE 28
                END) THEN
            RETURN 0;
        END IF;
        a := (14 - m) / 12;
        yy := y + 4800 - a;
        mm := m + 12 * a - 3;
        jdn := d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    END IF;
    -- Julian day numbers count Monday as 0 (mod 7); Saturday is 5.
    RETURN ((jdn + 2) % 7 + 1)::INTEGER;
END
$$;

-- The day name of a yyyymmdd date (see DateDayNo and DayName); empty for a date that does not exist.
CREATE OR REPLACE FUNCTION DateDayName(pDate BIGINT, pHijri BIGINT, pRightLeft BIGINT) RETURNS TEXT
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT DayName(DateDayNo(pDate, pHijri), pRightLeft)
$$;
