#pragma once
// Small operations on dates that the whole app uses: calendar fields in local time, the
// app's date patterns, formatting with a pattern, and the current time stamp text.
// A date is seconds since 1970.

#include <string>

namespace zun {

class DateTools {
public:
    [[nodiscard]] static int currentDay(double date);
    [[nodiscard]] static int currentMonth(double date);
    // 1 Sunday to 7 Saturday.
    [[nodiscard]] static int weekday(double date);
    // The date as text in the local time zone with a pattern of the phone's date
    // formatter ("yyyy-MM-dd HH:mm:ss"; letters outside quotes are fields).
    [[nodiscard]] static std::string stringWithFormat(double date, const std::string& pattern);

    [[nodiscard]] static std::string dateFormatString_yyyy() { return "yyyy"; }
    [[nodiscard]] static std::string dateFormatString_MM() { return "MM"; }
    [[nodiscard]] static std::string dateFormatString_dd() { return "dd"; }
    [[nodiscard]] static std::string dateFormatString_Hm() { return "HH:mm"; }
    [[nodiscard]] static std::string dateFormatString() { return "yyyy-MM-dd"; }
    [[nodiscard]] static std::string timestampFormatString() { return "yyyy-MM-dd HH:mm:ss"; }

    // The current time as whole seconds since 1970 ("%.f").
    [[nodiscard]] static std::string getCurrentDateTimeStampString();
};

}
