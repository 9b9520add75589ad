#pragma once

// The fixture of the settings editor's tests: hotel 1 of a company database of its own, a session
// logged in as user 2 with every right, and the hotel's settings as the database holds them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "customer_fixture.h"
#include "session/settings.h"
#include "shell/settings_editor.h"

namespace settingstest {

class SettingsFormTest : public customertest::CustomerFormTest {
protected:
    // The record as the database holds it now (missing rows are made with their defaults).
    TAppSetupDataRec stored() {
        TAppSetupDataRec r;
        LoadHotelSettings(conn(), context(), r, 1, 2);
        return r;
    }
    // Changes the stored record as another session would.
    void store(const std::function<void(TAppSetupDataRec&)>& change) {
        TAppSetupDataRec r = stored();
        change(r);
        ASSERT_TRUE(SaveHotelSettings(conn(), context(), r, 1, 2));
    }
    std::string rawValue(int settingId) {
        return scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = 1 AND Setting_id = ?", {settingId})
            .toString();
    }
    TSettingsGeneral* open() {
        ts().run([] { OpenSettingsGeneral(); });
        return shown<TSettingsGeneral>();
    }

private:
    TSettingsContext context() {
        TSettingsContext c;
        c.CurrentUserID = 2;
        c.StartFolder = m().StartFolder;
        return c;
    }
};

}  // namespace settingstest
