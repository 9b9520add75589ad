// A small server with one page of the web forms, for the browser test and for trying the
// client by hand: web_demo --port 8090 --client web
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/web/server.h"
#include "platform/web/web.h"

namespace {

// Builds one column description for the openEmpty() call in TDemoPage, where the order of the list
// also fixes each column's index: the first is 0 and "Dues", the fifth, is 4.
db::ColumnInfo column(const char* name, db::ColumnType type) {
    db::ColumnInfo c;
    c.name = name;
    c.type = type;
    return c;
}

// A modal dialog with a menu, tabs, a tree and a lookup list.
class TSettingsDialog : public web::Form {
public:
    // The controls are references to what add() and addPage() return, bound in the order they are
    // declared. A parent must therefore stand above its children: pages before its tabs, each tab
    // before its fields, buttons before btnOk and btnCancel. Moving a child above its parent would
    // use an unbound reference.
    web::MainMenu& menu = add<web::MainMenu>("mainMenu");
    web::PageControl& pages = add<web::PageControl>("pages").setHeight(220);
    web::TabSheet& tabGeneral = pages.addPage("tabGeneral", web::tr("General", "عام"));
    web::TabSheet& tabUnits = pages.addPage("tabUnits", web::tr("Units", "الوحدات"));
    web::LookupCombo& xHotel = tabGeneral.add<web::LookupCombo>("xHotel");
    web::TimeEdit& xDayStart = tabGeneral.add<web::TimeEdit>("xDayStart");
    web::RadioGroup& rgCalendar = tabGeneral.add<web::RadioGroup>("rgCalendar");
    web::TreeView& tvUnits = tabUnits.add<web::TreeView>("tvUnits").setHeight(180);
    web::Panel& buttons = add<web::Panel>("buttons").setLayout(web::Layout::Row, 8);
    // The modal result set here is what the showModal() callback in TDemoPage receives, so the two
    // buttons need no click handler of their own.
    web::Button& btnOk = buttons.add<web::Button>("btnOk").setDefault(true).setModalResult(web::mrOk);
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel").setCancel(true).setModalResult(web::mrCancel);

    TSettingsDialog() {
        using web::tr;
        setCaption(tr("General settings", "الاعدادات العامة"));
        setWidth(460);
        setLayout(web::Layout::Column, 12);
        auto& file = menu.item("mFile", tr("File", "ملف"));
        file.item("mReload", tr("Reload", "تحديث")).setShortcut("Ctrl+R");
        file.separator();
        // Closes with the same result as the Cancel button, so the caller's test for mrOk treats
        // both ways out alike.
        file.item("mClose", tr("Close", "إغلاق")).onClick = [this] { close(web::mrCancel); };
        menu.item("mHelp", tr("Help", "مساعدة"));
        tabGeneral.setLayout(web::Layout::Column, 10);
        // Items are pairs of a number and a name, and setValue(1) picks by the number, so
        // "Vireltan Towers" is chosen at first. It comes after setItems() because the value refers
        // to one of those pairs.
        xHotel.setLabel(tr("Hotel", "الفندق")).setItems({{1, "Vireltan Towers"}, {2, "Vireltan Gardens"}}).setValue(1);
        xDayStart.setLabel(tr("Day start", "بداية اليوم")).setTime(1400);
        rgCalendar.setCaption(tr("Calendar", "التقويم"))
            .setItems({tr("Gregorian", "ميلادي"), tr("Hijri", "هجري")})
            .setColumns(2)
            .setItemIndex(0);
        // The last argument of addNode() is a number unique in the tree: floors take 1 to 3 and
        // their units floor * 100 + u, so floor 2 holds 201, 202 and 203. Only the first floor
        // starts expanded.
        for (int floor = 1; floor <= 3; ++floor) {
            auto& f = tvUnits.addNode(nullptr, tr("Floor ", "الدور ") + std::to_string(floor), floor);
            for (int u = 1; u <= 3; ++u) tvUnits.addNode(&f, std::to_string(floor * 100 + u), floor * 100 + u);
            tvUnits.setExpanded(f, floor == 1);
        }
        buttons.setAlign("right");
        btnOk.setCaption(tr("Ok", "موافق"));
        btnCancel.setCaption(tr("Cancel", "إهمال"));
    }
};

// The main page of the demo. The constructor does what is needed once (layout, sample rows, tiles,
// handlers), while captions that follow the language are kept in applyLanguage(), which runs at
// the end of the constructor and again on each switch. Most handlers report by writing to
// lblGreeting, which gives a browser test one place to read the outcome. As in the dialog, a
// parent has to be declared before its children.
class TDemoPage : public web::Form {
public:
    web::Panel& header = add<web::Panel>("header").setLayout(web::Layout::Row, 12).setStyleClass("header-bar");
    web::Label& xappName = header.add<web::Label>("xappName").setStyleClass("title").setFlex(1);
    web::ComboBox& cbTheme = header.add<web::ComboBox>("cbTheme").setWidth(120);
    web::SpeedButton& btnSettings = header.add<web::SpeedButton>("btnSettings");
    web::SpeedButton& btnLanguage = header.add<web::SpeedButton>("btnLanguage");

    web::Panel& main = add<web::Panel>("main").setLayout(web::Layout::Row, 16, 16).setFlex(1);
    web::GroupBox& guest = main.add<web::GroupBox>("guest").setWidth(300);
    web::Edit& xGuestName = guest.add<web::Edit>("xGuestName");
    web::DateEdit& xDateIn = guest.add<web::DateEdit>("xDateIn");
    web::NumberEdit& xRate = guest.add<web::NumberEdit>("xRate");
    web::Edit& xPhone = guest.add<web::Edit>("xPhone").setKeyChars("0123456789+-() ").setMaxLength(15);
    web::ComboBox& xUnitType = guest.add<web::ComboBox>("xUnitType");
    web::CheckBox& chVip = guest.add<web::CheckBox>("chVip");
    web::Panel& buttons = guest.add<web::Panel>("buttons").setLayout(web::Layout::Row, 8);
    web::Button& btnGreet = buttons.add<web::Button>("btnGreet").setDefault(true);
    web::Button& btnAsk = buttons.add<web::Button>("btnAsk");
    web::Label& lblGreeting = guest.add<web::Label>("lblGreeting").setWordWrap(true);

    web::Panel& right = main.add<web::Panel>("right").setLayout(web::Layout::Column, 12).setFlex(1);
    web::Grid& G = right.add<web::Grid>("G").setHeight(190);
    web::Label& lblBoard = right.add<web::Label>("lblBoard").setBold(true);
    web::Panel& board = right.add<web::Panel>("board").setHeight(150).setBorder(true);

    web::Panel& status = add<web::Panel>("status").setLayout(web::Layout::Row, 12).setStyleClass("status-bar");
    web::Label& xLogedin = status.add<web::Label>("xLogedin").setFlex(1);
    // The maximum of 10 matches the ten steps that btnAsk's handler counts through; change both
    // together.
    web::ProgressBar& UniProgressBar1 = status.add<web::ProgressBar>("UniProgressBar1").setWidth(220).setMax(10);

    web::PopupMenu& opMenu = add<web::PopupMenu>("opMenu");
    // Created with an empty caption because applyLanguage() supplies the text.
    web::MenuItem& opCheckIn = opMenu.item("opCheckIn", "");
    web::MenuItem& opChangeToFree = opMenu.item("opChangeToFree", "");

    web::DataSet rents;
    // The unit whose tile last had the mouse pressed on it. The tiles share one popup menu, so its
    // handlers learn from here which unit is meant; it is empty until a tile is pressed.
    std::string selectedUnit;

    TDemoPage() {
        setFullPage(true);
        setLayout(web::Layout::Column, 0);
        guest.setLayout(web::Layout::Column, 10, 4);
        // The list is filled first, then the session's current theme is shown in it, so that the
        // box agrees with the page from the start.
        cbTheme.setItems(web::WebSession::themes()).setText(web::session().theme());
        xDateIn.setDate(20240301);
        xRate.setDecimals(2).setValue(db::Currency::fromInt(350));
        chVip.setChecked(true);

        // The row style below reads the dues by index 4, so a column inserted ahead of "Dues"
        // means changing that index too.
        rents.openEmpty({column("Bill_id", db::ColumnType::Integer), column("Customer", db::ColumnType::VarChar),
                         column("Unit", db::ColumnType::VarChar), column("Date_in", db::ColumnType::Integer),
                         column("Dues", db::ColumnType::Money)});
        const struct {
            int bill;
            const char* name;
            const char* unit;
            int date;
            int dues;
        } rows[] = {{1041, "Omar Haddad", "101", 20240228, 0},
                    {1042, "Lina Saleh", "104", 20240229, 450},
                    {1043, "Youssef Nasser", "203", 20240301, 1200},
                    {1044, "Maria Costa", "205", 20240301, 0},
                    {1045, "Khalid Amin", "302", 20240302, 75}};
        for (auto& r : rows) {
            // Each row is opened with append(), filled by field name and completed with post()
            // before the next one begins.
            rents.append();
            rents.setField("Bill_id", r.bill);
            rents.setField("Customer", r.name);
            rents.setField("Unit", r.unit);
            rents.setField("Date_in", r.date);
            rents.setField("Dues", db::Currency::fromInt(r.dues));
            rents.post();
        }
        // Appending leaves the data set on the last row added, so it is moved back to the first
        // before the grid gets it.
        rents.first();
        G.setDataSet(rents);
        G.addColumn("Bill_id", "Invoice", 80);
        G.addColumn("Customer", "Customer", 170);
        G.addColumn("Unit", "Unit", 60);
        G.addColumn("Date_in", "Check In", 100).setFormat(web::fmt::date());
        G.addColumn("Dues", "Dues", 90).setFormat(web::fmt::number(2));
        // Marks a row when its dues are above 1000. Of the sample rows only bill 1043, with 1200,
        // qualifies; exactly 1000 would not. The other rows get a default style.
        G.onRowStyle = [](const web::DataSet& d, std::size_t row) {
            return d.value(row, 4).toCurrency() > db::Currency::fromInt(1000) ? web::RowStyle{"#fde2e1", "", true}
                                                                              : web::RowStyle{};
        };

        static const char* states[] = {"#2f9e44", "#e03131", "#f08c00", "#868e96"};
        for (int i = 0; i < 12; ++i) {
            // Four units to a floor: i / 4 picks the floor and i % 4 the unit on it. For i = 5
            // that is 101 + 100 + 1 = 202, and the twelve tiles run 101 to 104, 201 to 204 and 301
            // to 304.
            std::string unit = std::to_string(101 + i / 4 * 100 + i % 4);
            // Tiles stand six to a row, not one row per floor, so 201 and 202 end the first row.
            // Steps of 72 and 64 around a 60 by 52 tile leave gaps of 12. The second row starts at
            // 76 and ends at 128, inside the board's height of 150.
            auto& t = board.add<web::Label>("unit" + unit, unit)
                          .setBounds(12 + (i % 6) * 72, 12 + (i / 6) * 64, 60, 52)
                          .setStyleClass("tile")
                          .setDraggable(12);
            // Since 7 % 4 is 3, the index runs 0, 3, 2, 1 and then repeats. Each floor thus shows
            // all four colours in the same order, and the result is the same on every run.
            t.setFontColor(states[(i * 7) % 4]);
            // The unit is captured by value because the string belongs to one turn of the loop and
            // the handler runs long after it.
            t.onClick = [this, unit] { lblGreeting.setCaption(web::tr("Unit ", "الوحدة ") + unit); };
            // Pressing the mouse notes the unit for the shared menu, while a click only writes the
            // greeting.
            t.onMouseDown = [this, unit](const web::MouseArgs&) { selectedUnit = unit; };
            t.setPopupMenu(&opMenu);
        }

        btnGreet.onClick = [this] {
            // The throw leaves the handler before the caption is set, so an empty name keeps the
            // earlier greeting on the page.
            if (xGuestName.text().empty())
                throw web::UserError("Please type the guest's name", "من فضلك اكتب اسم النزيل");
            lblGreeting.setCaption(web::tr("Welcome, ", "أهلا، ") + xGuestName.text());
        };
        // What the server read from the number and date boxes.
        xRate.onChange = [this] { lblGreeting.setCaption("Rate " + xRate.currency().toString(2)); };
        xDateIn.onChange = [this] { lblGreeting.setCaption("Date " + std::to_string(xDateIn.date())); };
        xPhone.onChange = [this] { lblGreeting.setCaption("Phone " + xPhone.text()); };
        // Moves the bar step by step, flushing after each so that the steps need not wait for the
        // handler to end, then asks the question. The handler carries on from ask() with the
        // answer in hand; whatever is not mrYes counts as "Later".
        btnAsk.onClick = [this] {
            for (int i = 1; i <= 10; ++i) {
                UniProgressBar1.setPosition(i);
                web::flush();
            }
            int a = web::ask(web::tr("Check the guest in now?", "تسجيل دخول النزيل الآن؟"));
            lblGreeting.setCaption(a == web::mrYes ? web::tr("Checked in", "تم الدخول") : web::tr("Later", "لاحقا"));
        };
        btnSettings.onClick = [this] {
            // The dialog is created anew on each click, so it opens with hotel 1 chosen whatever
            // was picked before. Unlike ask() above, the result arrives in a callback, and that is
            // where the hotel's name is read from the dialog.
            web::showModal(web::create<TSettingsDialog>(), [this](TSettingsDialog& d, int result) {
                if (result == web::mrOk) lblGreeting.setCaption(web::tr("Hotel ", "الفندق ") + d.xHotel.text());
            });
        };
        // Runs as the menu opens and decides by the tile pressed last: for unit 101 the second
        // entry is disabled, for the other units it is enabled again.
        opMenu.onPopup = [this] { opChangeToFree.setEnabled(selectedUnit != "101"); };
        opCheckIn.onClick = [this] { lblGreeting.setCaption(web::tr("Check in ", "دخول ") + selectedUnit); };
        opChangeToFree.onClick = [this] { lblGreeting.setCaption(web::tr("Free ", "متاحة ") + selectedUnit); };
        btnLanguage.onClick = [this] {
            // The session's flag has to change before applyLanguage(), whose texts are chosen by
            // the session's language.
            web::session().setArabic(!web::session().arabic());
            applyLanguage();
        };
        cbTheme.onChange = [this] { web::session().setTheme(cbTheme.text()); };
        // Comes last so that the first page already has its texts and the unit type list its
        // items.
        applyLanguage();
    }

    // Sets the texts again in the session's current language. It may run any number of times, so
    // it must keep what the user has entered. lblGreeting is not touched: its text stays in the
    // language it was written in until a handler writes it again.
    void applyLanguage() {
        using web::tr;
        setCaption(tr("Vireltan System", "نظام التأجير الفندقي"));
        xappName.setCaption(tr("Vireltan System", "نظام التأجير الفندقي"));
        // The pair is crosswise on purpose: the button names the language that a click switches
        // to, not the current one.
        btnLanguage.setCaption(tr("عربى", "English"));
        btnSettings.setCaption(tr("Settings", "الاعدادات")).setIcon("⚙");
        guest.setCaption(tr("Guest", "النزيل"));
        xGuestName.setLabel(tr("Guest name", "اسم النزيل"));
        xDateIn.setLabel(tr("Check in", "تاريخ الدخول"));
        xRate.setLabel(tr("Daily rate", "الايجار اليومى"));
        xPhone.setLabel(tr("Phone", "الهاتف"));
        xUnitType.setLabel(tr("Unit type", "نوع الوحدة"));
        // The position is read before setItems() replaces the texts and is put back afterwards, so
        // "Suite" at index 2 stays the choice in the other language. A negative index, meaning no
        // choice, becomes 0, which selects the single room on the first call.
        int unitType = std::max(0, xUnitType.itemIndex());
        xUnitType.setItems({tr("Single room", "غرفة مفردة"), tr("Double room", "غرفة مزدوجة"), tr("Suite", "جناح")});
        xUnitType.setItemIndex(unitType);
        chVip.setCaption(tr("Remember Data", "تذكر البيانات"));
        btnGreet.setCaption(tr("Greet", "ترحيب"));
        btnAsk.setCaption(tr("Check in…", "دخول…"));
        lblBoard.setCaption(tr("Room board", "لوحة الغرف"));
        opCheckIn.setCaption(tr("Check in", "دخول"));
        opChangeToFree.setCaption(tr("Change to free", "تحويل إلى متاحة"));
        xLogedin.setCaption(tr("User logged in : demo", "تم دخول المستخدم : demo"));
    }
};

// Adds nothing to its base: the demo keeps its state in the page, and this is only what the module
// function has to return.
struct DemoModule : web::SessionModule {};

}  // namespace

int main(int argc, char** argv) {
    int port = 8090;
    std::filesystem::path client = "web";
    std::filesystem::path cache = std::filesystem::temp_directory_path() / "vw-demo-cache";
    // Arguments are read in pairs of name and value. The test i + 1 < argc drops a last name
    // without a value, and pairs with an unknown name are passed over. With --port 9000 --client
    // web, i takes the values 1 and 3. Text that atoi() can't read as a number gives port 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--client")) client = argv[i + 1];
        if (!std::strcmp(argv[i], "--cache")) cache = argv[i + 1];
    }
    // Signals are taken by this thread only, so that they end the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to come before the server starts: a new thread inherits the signal mask of the thread
    // that creates it. With a signal left unblocked in some thread, its default action would end
    // the process before server.stop() is reached.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    web::ServerOptions opt;
    // The loopback address, so only programs on the same machine can connect.
    opt.host = "127.0.0.1";
    opt.port = port;
    opt.clientFolder = client;
    opt.cacheFolder = cache;
    opt.title = "Vireltan web demo";
    // Each call creates and shows a page of its own, so fields such as selectedUnit belong to that
    // page and are not shared through the module.
    opt.module = [](web::WebSession&) {
        web::create<TDemoPage>().show();
        return std::make_unique<DemoModule>();
    };
    web::Server server(opt);
    int bound = server.start();
    // Prints the number that start() returned, not the one asked for, so a program that launched
    // the demo can read it from the output.
    std::printf("listening on %d\n", bound);
    // Output to a pipe is buffered, and the process now goes to sleep in sigwait(); without the
    // flush a reader of the pipe would wait for this line in vain.
    std::fflush(stdout);
    int sig = 0;
    // Sleeps until one of the two blocked signals arrives and takes it, so the program leaves
    // through stop() and a return value of 0.
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
