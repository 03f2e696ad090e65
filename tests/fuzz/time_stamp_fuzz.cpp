// Time stamps as the server and chat peers send them, as text and as numbers: any of them
// shows as a date or an age, never as undefined behaviour of an overflowing conversion.

#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "kit/foundation/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)kit::leadingInteger(text);
    (void)kit::leadingInt32(text);
    (void)kit::leadingDouble(text);
    (void)zun::CustomTools::convertTimeStamp(text);
    (void)zun::CustomTools::showWXTime(text);
    (void)zun::CustomTools::showYearMonthDayWithTimeStamp(text);
    // The first eight bytes as a number too (NaNs, infinities and huge values included).
    if (size >= sizeof(double)) {
        double number = 0;
        std::memcpy(&number, data, sizeof number);
        (void)zun::CustomTools::convertTimeStamp(number);
        (void)zun::CustomTools::showWXTime(number);
        (void)zun::CustomTools::showYearMonthDayWithTimeStamp(number);
        (void)kit::formatDate(number, "yyyy-MM-dd HH:mm:ss.SSS EEE a");
        (void)zun::DateTools::currentDay(number);
        (void)zun::DateTools::currentMonth(number);
        (void)zun::DateTools::weekday(number);
    }
    return 0;
}
