#pragma once
// The toolbox every screen uses: stateless class operations. This file holds the display
// texts (server error texts, relative and chat times, dates, distances, zodiac signs).

#include <cstdint>
#include <string>

namespace zun {

class CustomTools {
public:
    // The user text of a server error code; "网络错误" for any code not in the table.
    [[nodiscard]] static std::string getErrorMessageWithCode(std::int64_t code);
    // "12 秒前", "3 分钟前", "5 小时前", "2 天前", then the date; time stamps in seconds.
    [[nodiscard]] static std::string convertTimeStamp(const std::string& timeStamp);
    [[nodiscard]] static std::string convertTimeStamp(double timeStamp);
    // The time line of a chat item, by elapsed time.
    [[nodiscard]] static std::string showWXTime(const std::string& timeStamp);
    [[nodiscard]] static std::string showWXTime(double timeStamp);
    [[nodiscard]] static std::string showYearMonthDayWithTimeStamp(const std::string& timeStamp);
    [[nodiscard]] static std::string showYearMonthDayWithTimeStamp(double timeStamp);
    [[nodiscard]] static std::string getReadableDistance(float metres);
    // The two-character zodiac sign of a birth date (seconds since 1970, local time).
    [[nodiscard]] static std::string getAstroWithDate(double date);
    // The same from a month and a day; the empty text for an impossible pair.
    [[nodiscard]] static std::string getAstroWithMonth(int month, int day);
};

}
