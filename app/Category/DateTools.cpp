#include "Category/DateTools.h"

#include "kit/foundation/Clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zun {

namespace {

    std::tm localFields(double date)
    {
        std::time_t t = static_cast<std::time_t>(std::floor(date));
        std::tm fields {};
        ::localtime_r(&t, &fields);
        return fields;
    }

    std::string padded(int value, std::size_t width)
    {
        std::string digits = std::to_string(value);
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        return digits;
    }

}

int DateTools::currentDay(double date)
{
    return localFields(date).tm_mday;
}
int DateTools::currentMonth(double date)
{
    return localFields(date).tm_mon + 1;
}
int DateTools::weekday(double date)
{
    return localFields(date).tm_wday + 1;
}

std::string DateTools::stringWithFormat(double date, const std::string& pattern)
{
    std::tm f = localFields(date);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            // Quoted literal; two quotes stand for one.
            std::size_t end = pattern.find('\'', i + 1);
            if (end == i + 1) {
                out += '\'';
                i += 2;
                continue;
            }
            out += pattern.substr(i + 1, (end == std::string::npos ? pattern.size() : end) - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        case 'y':
            out += run == 2 ? padded((f.tm_year + 1900) % 100, 2) : padded(f.tm_year + 1900, run);
            break;
        case 'M':
            out += padded(f.tm_mon + 1, run);
            break;
        case 'd':
            out += padded(f.tm_mday, run);
            break;
        case 'H':
            out += padded(f.tm_hour, run);
            break;
        case 'h':
            out += padded(f.tm_hour % 12 == 0 ? 12 : f.tm_hour % 12, run);
            break;
        case 'm':
            out += padded(f.tm_min, run);
            break;
        case 's':
            out += padded(f.tm_sec, run);
            break;
        case 'a':
            out += f.tm_hour < 12 ? "上午" : "下午";
            break;
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

std::string DateTools::getCurrentDateTimeStampString()
{
    char text[32];
    std::snprintf(text, sizeof text, "%.f", kit::Clock::current().now());
    return text;
}

}
