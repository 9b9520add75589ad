#include "foundation/date_texts.h"

#include <cstdio>
#include <string>

namespace {

// Indexed by day 1 Saturday ... 7 Friday.
constexpr std::string_view kDayNames[2][7] = {
    {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"},
    {"السبت", "الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة"},
};

std::string pad(int value, int width) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

bool isCtDelimiter(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '/' || c == ':' || c == '\\';
}

}  // namespace

std::string DateIntToText(int date, bool arabic) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    return arabic ? pad(y, 4) + "/" + pad(m, 2) + "/" + pad(d, 2) : pad(d, 2) + "/" + pad(m, 2) + "/" + pad(y, 4);
}

std::string DateIntToShortText(int date, bool arabic) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    const std::string ys = std::to_string(y), ms = std::to_string(m), ds = std::to_string(d);
    return arabic ? ys + "/" + ms + "/" + ds : ds + "/" + ms + "/" + ys;
}

std::string DateIntToDMYDash(int date) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    return pad(d, 2) + "-" + pad(m, 2) + "-" + pad(y, 4);
}

std::string DateIntToYMDDash(int date) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    return pad(y, 4) + "-" + pad(m, 2) + "-" + pad(d, 2);
}

std::string DateIntToDMYSlash(int date) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    return pad(m, 2) + "/" + pad(d, 2) + "/" + pad(y, 4);
}

std::string_view DayNameOfDate(DateTimeValue value, bool arabic) {
    // DayOfWeekValue counts from Sunday; the table starts with Saturday.
    const int w = DayOfWeekValue(value);
    const int slot = w == 7 ? 1 : w + 1;
    return kDayNames[arabic ? 1 : 0][slot - 1];
}

std::string_view DayNameOfDateInt(int date, bool arabic) {
    if (IsHijriDate(date)) date = SwitchCalendarDate(date);
    return DayNameOfDate(IntToDate(date), arabic);
}

std::string MinutesToTimeText(int minutes, bool ampm, bool arabic) {
    if (minutes <= 0) return {};
    int hours = minutes / 60;
    const int mins = minutes % 60;
    std::string suffix;
    if (ampm) {
        if (arabic)
            suffix = hours > 11 ? "م" : "ص";
        else
            suffix = hours > 11 ? "p" : "a";
        if (hours > 12) hours -= 12;
    }
    return pad(hours, 2) + ":" + pad(mins, 2) + suffix;
}

std::string TimeIntToAmPmText(int time, bool timeAmPm) {
    int h = 0, m = 0, s = 0;
    DecodeTimeValue(IntToTime(time), h, m, s);
    if (!timeAmPm) return std::to_string(h) + ":" + pad(m, 2);
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return std::to_string(h12) + ":" + pad(m, 2) + (h < 12 ? " AM" : " PM");
}

int TimeToHHNNSS(DateTimeValue value) {
    int h, m, s;
    if (!DecodeTimeValue(value, h, m, s)) return 0;
    return h * 10000 + m * 100 + s;
}

int DateTextToIntCT(std::string_view text) {
    int parts[3] = {0, 0, 0};
    for (int& part : parts) {
        if (!text.empty() && isCtDelimiter(text.front())) text.remove_prefix(1);
        std::size_t n = 0;
        while (n < text.size() && !isCtDelimiter(text[n])) ++n;
        part = DateWordAsInt(text.substr(0, n));
        text.remove_prefix(n);
    }
    return MakeDateInt(parts[2], parts[1], parts[0]);
}

int SwitchCalendarDateCT(int date) {
    if (date <= 0) return 0;
    int y, m, d;
    SplitDateInt(date, y, m, d);
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    // A date that does not exist on its calendar does not come back from a round trip.
    const int other = SwitchCalendarDate(date);
    if (other <= 0 || SwitchCalendarDate(other) != date) return 0;
    return other;
}

int DateForDisplay(int date, bool useHijri) {
    // No date stays no date rather than turning into the arithmetic's negative number.
    if (!useHijri || date == 0) return date;
    return SwitchCalendarDate(date);
}
