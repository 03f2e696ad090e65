/*
 * Turns server error codes, time stamps, distances and birth dates into display texts. Time
 * stamps, given as text or as a number, go through wholeSeconds to clamped whole seconds. They are
 * then compared with the clock's current time: convertTimeStamp counts seconds, minutes, hours or
 * days back and shows a date after 30 days, and showWXTime shows a time of day, yesterday, a
 * weekday or a full date. getReadableDistance picks the first bucket the distance fits, and
 * getAstroWithMonth checks the month and day before picking a sign from a packed table.
 */
#include "Common/CustomTools.h"

#include "Category/DateTools.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace zun {

namespace {

// Time stamps arrive as text or number and are read as whole seconds, kept within the
// calendar's range as every time stamp is (kit::clampedTimeStamp).
double wholeSeconds(double value)
{
    // The fraction is dropped only after clamping, so 125.7 becomes 125, and a value outside the
    // calendar's range is first pulled back to its edge.
    return std::trunc(kit::clampedTimeStamp(value));
}

double wholeSeconds(const std::string& text)
{
    // Only the text's leading integer is used; it then goes through the same clamp and truncation
    // as a numeric time stamp.
    return wholeSeconds(static_cast<double>(kit::leadingInteger(text)));
}

}

std::string CustomTools::getErrorMessageWithCode(std::int64_t code)
{
    // The table is built once, on first call; several codes share one text, such as 302, 306 and
    // 22006.
    static const std::unordered_map<std::int64_t, std::string> texts {
        { 300, "当前没有数据" },
        { 302, "用户不存在" },
        { 303, "视频不存在" },
        { 304, "保存数据失败" },
        { 305, "密码错误" },
        { 306, "用户不存在" },
        { 10011, "没有相关数据" },
        { 20030, "收藏失败" },
        { 20031, "取消收藏失败" },
        { 20032, "视频不存在或已被禁用" },
        { 20033, "你已经送过花了" },
        { 20034, "送花失败" },
        { 20035, "你已经收藏过该视频" },
        { 20053, "评论失败" },
        { 20055, "删除评论失败" },
        { 20059, "至少要填写一个标签" },
        { 20060, "没有接收到任何上传文件" },
        { 20061, "找不到此任务" },
        { 20062, "上传任务失败" },
        { 20063, "上传视频失败" },
        { 20066, "标题不能为空" },
        { 20067, "游戏不能为空" },
        { 20068, "描述不能为空" },
        { 20069, "" },
        { 20071, "" },
        { 20081, "已经关注过该用户" },
        { 20084, "个性签名长度不能超过30个字符" },
        { 20086, "用户名长度超过限制" },
        { 20087, "用户名已被使用" },
        { 20092, "昵称超过长度限制" },
        { 20093, "昵称已经存在" },
        { 20094, "密码超过长度限制" },
        { 20095, "激活失败" },
        { 20096, "手机号码格式不正确" },
        { 20097, "手机号码已经被注册" },
        { 20098, "获取手机验证码失败" },
        { 21001, "没有相关数据" },
        { 22001, "验证码错误" },
        { 22003, "获取手机验证码失败" },
        { 22005, "验证码错误" },
        { 22006, "用户不存在" },
        { 22007, "两次密码不一致" },
        { 22008, "生日不合法" },
        { 900001, "只能删除自己的照片!" },
        { 900002, "照片不存在！" },
        { 900003, "不能直接删除设置为头像的照片" },
    };
    auto it = texts.find(code);
    // Any code missing from the table, negative ones included, gets the generic network error
    // text.
    return it == texts.end() ? "网络错误" : it->second;
}

std::string CustomTools::convertTimeStamp(const std::string& timeStamp)
{
    return convertTimeStamp(wholeSeconds(timeStamp));
}

std::string CustomTools::convertTimeStamp(double timeStamp)
{
    double time = wholeSeconds(timeStamp);
    double d = kit::Clock::current().now() - time;
    // A time stamp in the future would give a negative difference, so it shows as "0 秒前".
    if (d < 0)
        d = 0;
    char text[64];
    // Each bucket divides by its unit and truncates: d = 150 gives 150 / 60 = 2, so "2 分钟前"; d =
    // 2592000 (30 days) or more shows the formatted date instead.
    if (d < 60)
        std::snprintf(text, sizeof text, "%.f 秒前", d);
    else if (d < 3600)
        std::snprintf(text, sizeof text, "%d 分钟前", static_cast<int>(d / 60));
    else if (d < 86400)
        std::snprintf(text, sizeof text, "%d 小时前", static_cast<int>(d / 3600));
    else if (d < 2592000)
        std::snprintf(text, sizeof text, "%d 天前", static_cast<int>(d / 86400));
    else
        return DateTools::stringWithFormat(time, DateTools::dateFormatString());
    return text;
}

std::string CustomTools::showWXTime(const std::string& timeStamp)
{
    return showWXTime(wholeSeconds(timeStamp));
}

std::string CustomTools::showWXTime(double timeStamp)
{
    static const char* const kWeekdays[] = { "星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六" };
    double time = wholeSeconds(timeStamp);
    double d = kit::Clock::current().now() - time;
    std::string t = DateTools::stringWithFormat(time, DateTools::dateFormatString_Hm());
    // The thresholds count elapsed seconds, not calendar days: something from late yesterday that
    // is under 86400 s old shows only its hour and minute.
    if (d < 86400)
        return t;
    // For example, d = 90000 falls between one and two days and gives "昨天 " followed by the time.
    if (d < 172800)
        return "昨天 " + t;
    if (d < 604800)
        return std::string(kWeekdays[DateTools::weekday(time) - 1]) + " " + t;
    return DateTools::stringWithFormat(time, DateTools::dateFormatString_yyyy()) + "年"
        + DateTools::stringWithFormat(time, DateTools::dateFormatString_MM()) + "月"
        + DateTools::stringWithFormat(time, DateTools::dateFormatString_dd()) + "日 " + t;
}

std::string CustomTools::showYearMonthDayWithTimeStamp(const std::string& timeStamp)
{
    return showYearMonthDayWithTimeStamp(wholeSeconds(timeStamp));
}

std::string CustomTools::showYearMonthDayWithTimeStamp(double timeStamp)
{
    return DateTools::stringWithFormat(wholeSeconds(timeStamp), DateTools::timestampFormatString());
}

std::string CustomTools::getReadableDistance(float metres)
{
    static const struct {
        float top;
        const char* text;
    } kBuckets[] = {
        { 100.0f, "100米以内" },
        { 200.0f, "200米以内" },
        { 300.0f, "300米以内" },
        { 400.0f, "400米以内" },
        { 500.0f, "500米以内" },
        { 600.0f, "600米以内" },
        { 700.0f, "700米以内" },
        { 800.0f, "800米以内" },
        { 900.0f, "900米以内" },
        { 1000.0f, "1公里以内" },
        { 1500.0f, "1.5公里以内" },
        { 2000.0f, "2公里以内" },
        { 2500.0f, "2.5公里以内" },
        { 3000.0f, "3公里以内" },
        { 3500.0f, "3.5公里以内" },
        { 4000.0f, "4公里以内" },
        { 4500.0f, "4.5公里以内" },
        { 5000.0f, "5公里以内" },
    };
    // The buckets rise, so the first match is the tightest, and each top is inclusive: 100 gives
    // "100米以内", while 100.5 gives "200米以内"; any negative value lands in the first bucket.
    for (auto const& bucket : kBuckets) {
        if (metres <= bucket.top)
            return bucket.text;
    }
    char text[64];
    // Past 5000 m the distance is shown in kilometres to one decimal: 5234 gives "5.2公里".
    std::snprintf(text, sizeof text, "%.1f公里", static_cast<double>(metres / 1000.0f));
    return text;
}

std::string CustomTools::getAstroWithDate(double date)
{
    return getAstroWithMonth(DateTools::currentMonth(date), DateTools::currentDay(date));
}

std::string CustomTools::getAstroWithMonth(int m, int d)
{
    // February 29 is accepted, while February 30 and 31 and the 31st of a 30-day month are
    // rejected.
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return {};
    if (m == 2 && d >= 30)
        return {};
    if ((m == 4 || m == 6 || m == 9 || m == 11) && d == 31)
        return {};
    static const std::string kSigns = "魔羯水瓶双鱼白羊金牛双子巨蟹狮子处女天秤天蝎射手魔羯";
    static const char kDays[] = "102123444543";
    // Each digit added to 19 gives the day the next sign begins: January's '1' gives 20, so
    // January 25 picks entry 1 ("水瓶"). December's '2' gives 21, so December 25 picks entry 12, the
    // repeated "魔羯" at the table's end.
    int firstDayOfNext = 19 + (kDays[m - 1] - '0');
    int entry = d < firstDayOfNext ? m - 1 : m;
    // Each CJK character is three bytes in UTF-8; an entry is two characters.
    return kSigns.substr(static_cast<std::size_t>(entry) * 6, 6);
}

}
