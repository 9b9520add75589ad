/*
 * Turns a form or frame to the session's language and gives forms shared ways to lock edits, fill
 * combo boxes and read codes back from them. SessionIsRTL supplies the direction; SetupForm passes
 * it down the control tree, where a speed button's name becomes a picture name and that picture
 * name a symbol. The combo helpers share one text shape, "code: name": the fill functions write
 * it, and the select and read functions cut it at the first colon. Little is kept here between
 * calls, since the language and the connection are asked of the session and its main module each
 * time.
 */
#include "shell/form_setup.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"

namespace {

// Walks the tree depth first, handing fn each control before the ones inside it; the parent itself
// is not handed over.
void forEachControl(web::Container& parent, const std::function<void(web::Control&)>& fn) {
    for (auto& child : parent.children()) {
        fn(*child);
        if (auto* c = dynamic_cast<web::Container*>(child.get())) forEachControl(*c, fn);
    }
}

// The form's title bar of the design: large bold text on its own band. The colours come from the
// theme (the design's light grey-green and navy in the light one), so the band never glares in the
// dark theme.
void styleTitlePanel(web::Panel& p) {
    p.setStyleClass("form-title").setFontSize(16).setBold(true);
}

// The match is exact, letter case included, unlike the button names in SpeedButtonPicture.
bool isTitlePanel(const web::Control& c) {
    return c.name() == "FormCap" || c.name() == "PFCaption";
}

// Null holders are skipped. The language is copied into the holder, so a holder does not follow a
// later change of the session's language until it is set again.
void setHolders(std::initializer_list<Tx60MsgHolder*> holders, bool rtl) {
    for (Tx60MsgHolder* h : holders) {
        if (!h) continue;
        h->IsArabic = rtl;
        h->ISintraweb = true;
    }
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII text can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Without a colon, find gives npos and substr returns the whole text, so a bare code passes
// through unchanged.
std::string beforeColon(const std::string& text) {
    return text.substr(0, text.find(':'));
}

}  // namespace

// Compares addresses only and never dereferences form, so a pointer to a form already destroyed
// may be passed.
bool FormAlive(const web::Form* form) {
    for (const auto& f : web::session().forms())
        if (f.get() == form) return true;
    return false;
}

bool SessionIsRTL() {
    // The main module's answer wins when there is one; the session's own flag is only the
    // fallback.
    if (TUniMainModule* m = TryUniMainModule()) return m->IsRTL;
    web::WebSession* s = web::WebSession::tryCurrent();
    return s && s->arabic();
}

std::string SpeedButtonPicture(std::string_view buttonName) {
    // The words must be in lower case, because the name is lowered before the search. Row order is
    // priority: "btn_del_cancel" matches both the delete and the cancel rows and gets
    // "cancel.bmp".
    static const struct {
        std::initializer_list<const char*> words;
        const char* picture;
    } kTable[] = {
        {{"add"}, "add.bmp"},
        {{"btnok", "btn_ok"}, "OK2.bmp"},
        {{"delete", "btn_del", "btndel"}, "Delete2.bmp"},
        {{"cancel"}, "cancel.bmp"},
        {{"save"}, "save.bmp"},
        {{"close"}, "Exit.bmp"},
        {{"btnedit"}, "Edit.bmp"},
        {{"btnfind", "btn_find", "btnsearch", "btn_search"}, "Search.bmp"},
        {{"btnprint", "btn_print"}, "Print.bmp"},
        {{"btnrefresh", "btn_refresh"}, "Refresh.bmp"},
        {{"btnfirst", "btn_first"}, "Last.bmp"},
        {{"btnprior", "btn_prior", "btnprev", "btn_prev"}, "Next.bmp"},
        {{"btnnext", "btn_next"}, "Prev.bmp"},
        {{"btnlast", "btn_last"}, "First.bmp"},
        {{"btnjump", "btn_jump"}, "select.bmp"},
    };
    const std::string name = lower(buttonName);
    std::string picture;
    // The search goes on after a match, which is what lets a later row overwrite an earlier one.
    for (const auto& row : kTable)
        for (const char* word : row.words)
            if (name.find(word) != std::string::npos) picture = row.picture;
    return picture;
}

std::string PictureIcon(std::string_view picture, bool rightToLeft) {
    static const std::pair<const char*, const char*> kIcons[] = {
        {"add.bmp", "+"},      {"OK2.bmp", "✓"},     {"Delete2.bmp", "✕"}, {"cancel.bmp", "↶"},
        {"save.bmp", "🖫"},  {"Exit.bmp", "⏻"},  {"Edit.bmp", "✎"},    {"Search.bmp", "🔍"},
        {"Print.bmp", "🖨"}, {"Refresh.bmp", "⟳"}, {"select.bmp", "➔"},
    };
    // The navigation pictures as a right-to-left page shows them, and their mirror images.
    static const struct {
        const char* picture;
        const char* rtl;
        const char* ltr;
    } kArrows[] = {
        {"First.bmp", "⏮", "⏭"},
        {"Last.bmp", "⏭", "⏮"},
        {"Prev.bmp", "◀", "▶"},
        {"Next.bmp", "▶", "◀"},
    };
    for (auto& [name, icon] : kIcons)
        if (picture == name) return icon;
    // For "btnFirst" the picture is "Last.bmp", which gives ⏭ in a right-to-left page and ⏮ in a
    // left-to-right one.
    for (auto& a : kArrows)
        if (picture == a.picture) return rightToLeft ? a.rtl : a.ltr;
    return {};
}

void SetupForm(web::Form& form, std::initializer_list<Tx60MsgHolder*> holders) {
    web::WebSession* s = web::WebSession::tryCurrent();
    if (!s) return;
    const bool rtl = SessionIsRTL();
    // Writes the direction back, so the session's flag agrees with the main module's when the two
    // differ.
    s->setArabic(rtl);
    forEachControl(form, [rtl](web::Control& c) {
        if (auto* b = dynamic_cast<web::SpeedButton*>(&c)) {
            std::string icon = PictureIcon(SpeedButtonPicture(c.name()), rtl);
            // A button whose name matches no row keeps the icon it already has.
            if (!icon.empty()) b->setIcon(icon);
        } else if (auto* l = dynamic_cast<web::Label*>(&c)) {
            // Designed right-aligned for Arabic: the start of the line in either direction.
            if (l->prop("align") == "right") l->setAlign("left");
        } else if (auto* p = dynamic_cast<web::Panel*>(&c); p && isTitlePanel(c)) {
            styleTitlePanel(*p);
        }
    });
    setHolders(holders, rtl);
}

void SetupLayoutFrame(web::Frame& frame, std::initializer_list<Tx60MsgHolder*> holders) {
    if (!web::WebSession::tryCurrent()) return;
    const bool rtl = SessionIsRTL();
    forEachControl(frame, [](web::Control& c) {
        auto* p = dynamic_cast<web::Panel*>(&c);
        if (!p) return;
        // The title panel is blanked as well; only its style sets it apart afterwards.
        p->setCaption(" ");
        if (isTitlePanel(c)) styleTitlePanel(*p);
    });
    setHolders(holders, rtl);
}

void SetEditsEnabled(std::initializer_list<web::Control*> controls, bool enabled) {
    // The theme greys a read-only edit; a fixed background colour would fight the dark theme.
    for (web::Control* c : controls) {
        // Null entries are skipped, so a caller may list controls that do not exist.
        if (!c) continue;
        // Each edit type is tested separately, and the flag is inverted because read-only is the
        // opposite of enabled. A control that matches none of them gets the "enabled" property
        // instead.
        if (auto* e = dynamic_cast<web::Edit*>(c))
            e->setReadOnly(!enabled);
        else if (auto* n = dynamic_cast<web::NumberEdit*>(c))
            n->setReadOnly(!enabled);
        else if (auto* d = dynamic_cast<web::DateEdit*>(c))
            d->setReadOnly(!enabled);
        else if (auto* t = dynamic_cast<web::TimeEdit*>(c))
            t->setReadOnly(!enabled);
        else if (auto* m = dynamic_cast<web::Memo*>(c))
            m->setReadOnly(!enabled);
        else
            c->setProp("enabled", enabled);
    }
}

// The empty handler does no work; its presence makes the control listen. It replaces a handler set
// earlier.
void ReportChangesAtOnce(std::initializer_list<web::Control*> controls) {
    for (web::Control* c : controls)
        if (c) c->onChange = [] {};
}

void SetGridCheckColumns(web::Grid& grid, std::string_view names) {
    std::vector<std::string> wanted;
    std::string rest(names);
    while (!rest.empty()) {
        // The loop ends because NextWord takes each word off the front of rest; empty words are
        // dropped.
        std::string word = NextWord(rest, CharSet('|'));
        if (!word.empty()) wanted.push_back(lower(word));
    }
    bool changed = false;
    for (auto& col : grid.columns()) {
        if (std::find(wanted.begin(), wanted.end(), lower(col.field)) == wanted.end()) continue;
        col.setFormat(web::fmt::check()).setAlign("center");
        changed = true;
    }
    // The grid is told once, after all columns are set, and not at all when no name matched.
    if (changed) grid.columnsChanged();
}

void FillComboFromSql(bool arabic, web::ComboBox& combo, std::string_view sql, std::string_view codeField,
                      std::string_view arabicField, std::string_view englishField, const db::Params& params) {
    // Emptied first, so a missing main module or a failed query cannot leave items of an earlier
    // fill.
    combo.setItems({});
    TUniMainModule* m = TryUniMainModule();
    if (!m) return;
    auto rs = m->Conn.OpenRecordSet(sql, params);
    if (!rs) {
        ShowMsg(m->Conn.ErrorMessage);
        return;
    }
    std::vector<std::string> items;
    for (rs->first(); !rs->eof(); rs->next())
        items.push_back(FieldAsTextSafe(*rs, codeField) + ": " +
                        FieldAsTextSafe(*rs, arabic ? arabicField : englishField));
    combo.setItems(std::move(items));
}

void FillComboFromSqlLang(web::ComboBox& combo, std::string_view sql, std::string_view codeField,
                          std::string_view arabicField, std::string_view englishField, bool addZero,
                          const db::Params& params) {
    FillComboFromSql(SessionIsRTL(), combo, sql, codeField, arabicField, englishField, params);
    if (!addZero) return;
    std::vector<std::string> items = combo.items();
    // Added even when the query failed, so the combo then holds just this item. Its code reads
    // back as "0", the same as no selection.
    items.insert(items.begin(), "0:0");
    combo.setItems(std::move(items));
}

int SelectComboByCode(web::ComboBox& combo, std::string_view code) {
    auto items = combo.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The whole code must match as text: "1" selects neither "10: Cash" nor "01: Cash".
        if (beforeColon(items[i]) == code) {
            combo.setItemIndex(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::string ComboSelectedCode(const web::ComboBox& combo) {
    auto items = combo.items();
    int i = combo.itemIndex();
    // Covers both no selection and an index past the end of the list.
    if (i < 0 || i >= static_cast<int>(items.size())) return "0";
    return beforeColon(items[i]);
}

std::string LookupComboSelectedCode(const web::LookupCombo& combo) {
    std::string text = combo.text();
    // The colon is tried first, so a code may contain a dash: "A-1: Suite" gives "A-1", while
    // "A-1" alone gives "A". Empty text gives an empty code, not "0".
    if (text.find(':') != std::string::npos) return beforeColon(text);
    return text.substr(0, text.find('-'));
}

void SetupLookupCombo(web::LookupCombo& combo, web::DataSet& list, bool reopen, web::DataSet* edited,
                      const std::string& dataField, std::string_view arabicListField, std::string_view englishListField,
                      std::string_view keyField, const std::string& sql) {
    // Only reopening needs a connection. The error is thrown before the list or the combo is
    // touched.
    if (reopen) {
        TUniMainModule* m = TryUniMainModule();
        db::Connection* conn = m ? m->Conn.Connection() : nullptr;
        if (!conn) throw web::UserError("Not connected to a database.", "لا يوجد اتصال بقاعدة البيانات.");
        list.open(*conn, sql);
    }
    combo.setList(list, keyField, SessionIsRTL() ? arabicListField : englishListField);
    if (edited) combo.bind(*edited, dataField);
}

void SetUploadCaptions(web::FileUpload& upload) {
    upload.setCaption(PickLangText("Upload", "تحميل"));
}

void SetCookie(const std::string& name, const std::string& value) {
    if (web::WebSession* s = web::WebSession::tryCurrent()) s->setCookie(name, value, kCookieHours);
}

std::string GetCookie(const std::string& name, const std::string& defaultValue) {
    web::WebSession* s = web::WebSession::tryCurrent();
    return s ? s->cookie(name) : defaultValue;
}

void InitRentRecordToday(TVouchers& voucher) {
    // The reset comes first, as it would wipe the dates; the second date is converted from the
    // first, so it must be set last.
    voucher = TVouchers{};
    voucher.Voucher_date = TodayDateInt();
    voucher.Voucher_dateH = SwitchCalendarDate(voucher.Voucher_date);
}
