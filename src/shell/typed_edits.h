#pragma once

// The library's typed edit boxes on the web: a plain edit that takes only an integer or a decimal
// number, a data-aware edit, and the edits of the typed date and time fields. The browser undoes a
// keystroke that does not fit (the key pattern) and the server checks the value again when it
// arrives, so a value that bypassed the browser is refused the same way.
//
// Width classes 1..6 give the design's fixed widths. The design's enabled and disabled background
// colours are left to the theme, which greys a read-only edit; Enter and the arrow keys move the
// focus as the browser does.

#include <cstdint>
#include <string>

#include "foundation/dates.h"
#include "foundation/typed_fields.h"
#include "platform/web/web.h"

// What may be typed into a Tx11Edit.
enum TxDataEntry { DeAnything = 0, DeInteger = 1, DeFloat = 2 };

// Width of a fixed size class: 101, 205, 309, 413, 517, 621 for 1..6; 0 (free) for any other.
int FixedSizeWidth(int fixedSize);

class Tx11Edit : public web::Edit {
public:
    Tx11Edit();

    int FixedSize() const { return fixedSize_; }
    Tx11Edit& SetFixedSize(int fixedSize);
    TxDataEntry DataEntry() const { return dataEntry_; }
    Tx11Edit& SetDataEntry(TxDataEntry entry);
    bool Readonly() const { return prop("readOnly") == true; }
    Tx11Edit& SetReadonly(bool v) {
        setReadOnly(v);
        return *this;
    }

    // The text is blank after trimming.
    bool IsEmpty() const;
    // The text read as a number or a date; 0 when blank or not convertible.
    std::int64_t AsInteger() const;
    double AsFloat() const;
    // Dates read and written as day/month/year, date-times with " hh:nn" after the date.
    DateTimeValue AsDate() const;
    DateTimeValue AsDateTime() const;
    void SetAsInteger(std::int64_t v);
    void SetAsFloat(double v);
    // A date of 0 gives an empty text; a value that cannot be written gives "#Error#".
    void SetAsDate(DateTimeValue v);
    void SetAsDateTime(DateTimeValue v);

protected:
    // A non-blank text that is not a number of the entry kind shows "Incorrect number." and is
    // refused.
    void applyInput(const web::Json& v) override;

private:
    int fixedSize_ = 1;
    TxDataEntry dataEntry_ = DeAnything;
};

// A data-aware edit of the library: bound to a field of a data set.
class Tx11dbEdit : public web::Edit {
public:
    Tx11dbEdit();

    int FixedSize() const { return fixedSize_; }
    Tx11dbEdit& SetFixedSize(int fixedSize);
    bool Readonly() const { return prop("readOnly") == true; }
    Tx11dbEdit& SetReadonly(bool v) {
        setReadOnly(v);
        return *this;
    }
    const std::string& DataField() const { return boundField(); }
    Tx11dbEdit& SetDataField(web::DataSet& ds, std::string field) {
        bind(ds, std::move(field));
        return *this;
    }

private:
    int fixedSize_ = 1;
};

// The edit of a typed date field: shows "19-7-2023", takes day, month and year with any of
// - . / : \ between them, and holds (or, bound, writes) the date integer. A text that is no valid
// date is refused with the field's error in the session's language: the edit keeps its date and the
// act that came with the text (a Save) does not run. An empty text clears the date, saying "Incorrect
// number." as the field does.
class Tx11DateEdit : public web::Edit {
public:
    Tx11DateEdit();

    Tx11DateField Field;

    // yyyymmdd; 0 when empty.
    int date() const { return Field.AsInteger(); }
    bool isNull() const { return Field.IsNull(); }
    Tx11DateEdit& setDate(int yyyymmdd);
    Tx11DateEdit& clearDate();

protected:
    void applyInput(const web::Json& v) override;
    void showField(const db::Variant& v) override;
};

// The edit of a typed time field: "07:05" (or "07:05 pm" with Format24 off), holding hhmm. A text that
// is no time ("24:00", an hour without its minutes) is refused with "Incorrect number." as a date edit
// refuses a date; an empty text clears the time, saying so as the field does.
class Tx11TimeEdit : public web::Edit {
public:
    Tx11TimeEdit();

    Tx11TimeField Field;

    // hhmm; -1 when empty.
    int time() const { return Field.IsNull() ? -1 : Field.AsInteger(); }
    Tx11TimeEdit& setTime(int hhmm);
    Tx11TimeEdit& clearTime();
    Tx11TimeEdit& setFormat24(bool v);

protected:
    void applyInput(const web::Json& v) override;
    void showField(const db::Variant& v) override;

private:
    void applyKeys();
};
