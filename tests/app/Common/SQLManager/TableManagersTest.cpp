// The watch history and the local recordings in their tables, through the state object
// as the screens use them.

#include "Common/SQLManager/HistoryManager.h"
#include "Common/Zun_Application.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Record/RecordObject.h"
#include "support/Fixture.h"

namespace zun {
namespace {

// The tests share the application object; the first test expects exactly one record after one
// save, so each test relies on the tables being empty when it begins.
class TableManagersTest : public test::Fixture {
protected:
    Zun_Application& app() { return Zun_Application::sharedApplication(); }

    // Builds a history entry whose title comes from its vid, e.g. vid "1" gives "title 1", with
    // fixed counts 12 and 3 that the history test checks come back unchanged.
    static HistoryObject history(std::string vid, std::string lastTime)
    {
        HistoryObject item;
        item.vid = std::move(vid);
        item.title = "title " + *item.vid;
        item.view_count = 12;
        item.good_count = 3;
        item.lastTime = std::move(lastTime);
        return item;
    }

    std::vector<std::string> recordTitles()
    {
        std::vector<std::string> titles;
        for (auto& record : app().readRecords())
            titles.push_back(record->title.value_or("<none>") + "@" + record->time.value_or("<none>") + "/"
                + std::to_string(record->status));
        return titles;
    }
};

TEST_F(TableManagersTest, RecordsRoundTripAndAreChangedByTheirTimeOnly)
{
    // Reading this title back byte for byte checks that its quotes, comment marker and statement
    // text neither break the stored row nor change the value.
    const std::string tricky = "It's \"mine\", 1' OR '1'='1; DROP TABLE RecordTab; --";
    RecordObject record(tricky, "1400000000.mov", "1400000000.png", 12.3, 4'000'000, "1400000000");
    record.orientation = 1;
    // The record read back has no tag: the tag is not kept in the table.
    record.tag = "not stored";
    app().saveRecordData(record);

    auto read = app().readRecords();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->title, tricky);
    EXPECT_EQ(read[0]->path, "1400000000.mov");
    EXPECT_EQ(read[0]->thumbUrl, "1400000000.png");
    // The duration travels as a 32-bit float kept as text with 15 significant digits.
    EXPECT_DOUBLE_EQ(read[0]->duration, 12.3000001907349);
    EXPECT_EQ(read[0]->length, 4'000'000);
    EXPECT_EQ(read[0]->orientation, 1);
    EXPECT_EQ(read[0]->tag, std::nullopt);

    // Two rows share one time; a third has its own.
    app().saveRecordData(RecordObject("twin", "b.mov", "b.png", 1, 1, "1400000000"));
    // File sizes beyond 4 GiB travel whole, in an insert and in an update.
    constexpr std::int64_t kPastFourGiB = (std::int64_t { 1 } << 32) + 1;
    constexpr std::int64_t kFiveGiB = std::int64_t { 5 } << 30;
    app().saveRecordData(RecordObject("other", "c.mov", "c.png", 1, kPastFourGiB, "1400000099"));
    EXPECT_EQ(app().readRecords().back()->length, kPastFourGiB);
    // The update matches rows by time alone, so both rows at 1400000000 take the new title,
    // status, length and duration, while their path and thumbnail keep their stored values.
    RecordObject update("renamed 'x'", "ignored.mov", "ignored.png", 99.5, kFiveGiB, "1400000000");
    update.status = 2;
    app().updateRecordData(update);
    EXPECT_EQ(recordTitles(),
        (std::vector<std::string> { "renamed 'x'@1400000000/2", "renamed 'x'@1400000000/2", "other@1400000099/0" }));
    read = app().readRecords();
    EXPECT_EQ(read[0]->path, "1400000000.mov") << "the file names are not updated";
    EXPECT_EQ(read[0]->length, kFiveGiB);
    EXPECT_EQ(read[2]->length, kPastFourGiB);
    EXPECT_DOUBLE_EQ(read[0]->duration, 99.5);

    // Deletion also matches by time only; the other fields of the key object are left empty.
    app().deleteRecordData(RecordObject("", "", "", 0, 0, "1400000099"));
    EXPECT_EQ(recordTitles(), (std::vector<std::string> { "renamed 'x'@1400000000/2", "renamed 'x'@1400000000/2" }));
    app().deleteRecordData(RecordObject("", "", "", 0, 0, "1400000000"));
    EXPECT_TRUE(app().readRecords().empty());
}

TEST_F(TableManagersTest, HistoryKeepsOneEntryPerVideoAtItsLatestViewing)
{
    app().saveHistoryData(history("1", "100"));
    app().saveHistoryData(history("2", "200"));
    // Saving vid "1" again through the application replaces its row rather than adding one. Two
    // entries remain, with the oldest viewing first: "2" at 200, then "1" at 300.
    app().saveHistoryData(history("1", "300"));
    auto items = app().readHistory();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->vid, "2");
    EXPECT_EQ(items[1]->vid, "1");
    EXPECT_EQ(items[1]->lastTime, "300");
    EXPECT_EQ(items[1]->title, "title 1");
    EXPECT_EQ(items[1]->view_count, 12);
    EXPECT_EQ(items[1]->good_count, 3);

    // The table manager alone adds a row each time; a vid with quotes only matches itself.
    HistoryManager::sharedInstance().insertHistoryObject(history("2", "400"));
    // This quote-laden vid must match only itself: deleting it removes that single row, taking the
    // count from 4 to 3.
    HistoryManager::sharedInstance().insertHistoryObject(history("' OR ''='", "500"));
    EXPECT_EQ(app().readHistory().size(), 4u);
    HistoryManager::sharedInstance().deleteHistoryObjectByVid("' OR ''='");
    EXPECT_EQ(app().readHistory().size(), 3u);
}

}
}
