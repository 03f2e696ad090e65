/*
 * Reads a date's calendar fields in the local time zone through localtime_r, and hands pattern
 * formatting and the current time stamp to the kit.
 */
#include "Category/DateTools.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"

#include <ctime>

namespace zun {

namespace {

std::tm localFields(double date)
{
    std::time_t t = kit::calendarSeconds(date);
    std::tm fields {};
    ::localtime_r(&t, &fields);
    return fields;
}

}

int DateTools::currentDay(double date)
{
    return localFields(date).tm_mday;
}
int DateTools::currentMonth(double date)
{
    // tm_mon counts months from 0 and tm_wday counts days from Sunday as 0, so both are shifted up
    // by one.
    return localFields(date).tm_mon + 1;
}
int DateTools::weekday(double date)
{
    return localFields(date).tm_wday + 1;
}

std::string DateTools::stringWithFormat(double date, const std::string& pattern)
{
    return kit::formatDate(date, pattern);
}

std::string DateTools::getCurrentDateTimeStampString()
{
    return kit::timeStamp(kit::Clock::current().now());
}

}
