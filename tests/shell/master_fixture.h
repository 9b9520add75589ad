#pragma once

// The fixture of the master-data forms' tests: hotel 1 of a company database of its own and a
// session logged in as user 2 with every right; a room board that records what the forms ask of it.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "foundation/screen_registry.h"
#include "permission_helpers.h"
#include "platform/web/dataset.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/session_test_fixture.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"

namespace mastertest {

using shelltest::closedForRights;
using shelltest::kNoRight;
using shelltest::rights;

constexpr const char* kInUse = "Data Already used.It will not be deleted";

// A board without tiles that writes down each call ("add:101", "update:101", "delete:101").
class RecordingBoard : public TRoomBoard {
public:
    explicit RecordingBoard(std::vector<std::string>& calls) : calls_(calls) {}
    TBoardTile* FindBill(std::int64_t) override { return nullptr; }
    TBoardTile* FindUnit(std::string_view) override { return nullptr; }
    TBoardTile* SelectedTile() override { return nullptr; }
    void SelectTile(TBoardTile&) override {}
    void UpdateUnit(std::string_view id) override { calls_.push_back("update:" + std::string(id)); }
    void RecalcAllUnits(bool) override {}
    void AddOrUpdateUnit(std::string_view id) override { calls_.push_back("add:" + std::string(id)); }
    void DeleteUnit(std::string_view id, bool, bool) override { calls_.push_back("delete:" + std::string(id)); }
    void ArrangeUnits(int) override {}
    void Arrangbydb(std::string_view, bool, bool, bool, bool) override {}
    void DesktopLockChanged(bool) override {}

private:
    std::vector<std::string>& calls_;
};

class MasterFormTest : public sessiontest::CompanySessionTest {
protected:
    MasterFormTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 9, 5)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        m().UserInfo.User_name = "Admin";
    }
    ~MasterFormTest() override { TMainForm::SetBoardMaker({}); }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    db::Variant scalar(const std::string& sql, const db::Params& params = {}) { return conn().scalar(sql, params); }
    long long count(const std::string& sql, const db::Params& params = {}) { return scalar(sql, params).toInt(); }
    void permissions(std::vector<TzSecUsersFormPreviliges> list) { m().Permissions = std::move(list); }

    template <class F>
    F* shown() {
        for (auto& f : ts().session().forms())
            if (auto* t = dynamic_cast<F*>(f.get()); t && t->showing()) return t;
        return nullptr;
    }
    // What the clerk does to drop a window's work: its question ("Save changes?") answered No, as the
    // page lets nothing else happen while it waits.
    void answerNo() {
        while (ts().openDialog().is_object()) ts().answer(web::mrNo);
    }
    std::string lastMessage() {
        auto all = ts().messages();
        return all.empty() ? std::string() : all.back();
    }
    // A window opens over the top one while `meanwhile` changes things elsewhere, and closes: the window
    // below comes back on top.
    void coverWhile(const std::function<void()>& meanwhile) {
        web::Form* over = nullptr;
        ts().run([&] {
            over = &web::create<web::Form>();
            over->show();
        });
        meanwhile();
        ts().closeForm(*over);
    }
    // Every operation sent to the browser so far, as one text.
    std::string sentText() {
        std::string all;
        for (const web::Json& op : ts().sent()) all += op.dump();
        return all;
    }
    // The main page's board records the calls of the board operations into boardCalls.
    void useRecordingBoard() {
        TMainForm::SetBoardMaker([this](web::ScrollBox& host, bool) -> web::Frame& {
            return host.add<RecordingBoard>("board", boardCalls);
        });
        ts().run([] { MainForm().CreateBoard(false); });
        boardCalls.clear();
    }
    std::vector<std::string> boardCalls;
};

// Lists hold at most this many rows while it lives (a long list without thousands of rows).
class ListRowLimit {
public:
    explicit ListRowLimit(std::size_t rows) : before_(web::listRowLimit()) { web::setListRowLimit(rows); }
    ~ListRowLimit() { web::setListRowLimit(before_); }
    ListRowLimit(const ListRowLimit&) = delete;
    ListRowLimit& operator=(const ListRowLimit&) = delete;

private:
    std::size_t before_;
};

}  // namespace mastertest
