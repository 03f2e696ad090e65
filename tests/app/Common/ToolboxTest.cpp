/*
 * Exercises the static helpers of CustomTools together with Md5Tools, AudioManager and
 * ChatWireMessage: MD5 digests of texts, bundle pictures and property lists, view factories, text
 * sizing, reachability, the progress indicator, files saved under documents, saved search-history
 * lists and the picture cache beside the caches folder. The fixture's helpers make small solid
 * pictures at scale 2, name the cache folder and poll with runUntil, because cache files may
 * appear or vanish after the call that causes them has returned. Set-aside file names carry
 * clock().now(), so the tests rely on the simulated clock not moving between a read and the check
 * that follows it.
 */
#include "Category/Md5Tools.h"
#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/PropertyList.h"
#include "kit/graphics/Image.h"
#include "kit/net/Reachability.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "support/BinaryPropertyList.h"
#include "support/Fixture.h"
#include "support/OddFiles.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sys/xattr.h>

using zun::AudioManager;
using zun::ChatWireMessage;
using zun::CustomTools;
using zun::Md5Tools;
using zun::test::sharedLevels;
namespace fs = std::filesystem;

namespace {

class ToolboxTest : public zun::test::Fixture {
protected:
    // Scale 2 makes the pixel size twice the point size, so the default 4 by 3 picture is 8 by 6
    // pixels.
    static std::shared_ptr<kit::Image> picture(kit::Color color, double width = 4, double height = 3)
    {
        return kit::Image::withColor(color, { width, height }, 2);
    }
    static fs::path cacheFolder()
    {
        fs::path path = kit::Directories::caches();
        // path += appends to the last component instead of adding a new one, so the folder is
        // Caches.cachedImage beside the caches folder, not inside it; another test checks that its
        // parent is the library folder.
        path += ".cachedImage";
        return path;
    }
    bool waitForFile(const fs::path& path, bool exists = true)
    {
        // With exists set to false this waits for the path to disappear instead; the result is
        // what runUntil returns.
        return runUntil([&] { return fs::exists(path) == exists; });
    }
};

TEST_F(ToolboxTest, Md5OfTextsIsLowercaseHexOfTheBytesBeforeAnyZero)
{
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        // RFC 1321's test suite.
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
        // UTF-8 bytes of Chinese text, and the text ending at its first zero byte.
        { "祖诺", "f27c7cb4ee3919e4b3a14b72527e303e" },
        { std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Tools::MD5Hash(c.text), c.digest) << c.text;
    // Addresses differing only in letter case are two cache files.
    EXPECT_NE(Md5Tools::MD5Hash("http://a/B.png"), Md5Tools::MD5Hash("http://a/b.png"));
}

TEST_F(ToolboxTest, BundlePicturesAreDrawnFromTheTableInTheirAt2xForm)
{
    // Pictures that layouts size themselves to have their table sizes in points.
    struct Case {
        const char* name;
        double width, height;
    } cases[] = {
        { "nav_return_up", 44, 44 },
        { "tabbar_icon_320_1", 64, 49 },
        { "sns_bottom_bg", 320, 44 },
        { "accessory", 10, 15 },
    };
    for (const auto& c : cases) {
        auto image = CustomTools::getLocalImageWithName(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->scale(), 2) << c.name;
        // Table sizes are in points, and at scale 2 each picture has twice as many pixels.
        EXPECT_EQ(image->size(), (kit::Size { c.width, c.height })) << c.name;
    }
    // The five tab buttons of every screen width fill that width.
    for (const char* width : { "320", "375", "414" }) {
        double sum = 0;
        for (int i = 1; i <= 5; ++i)
            sum += CustomTools::getLocalImageWithName(std::string("tabbar_icon_") + width + "_" + std::to_string(i))
                       ->size()
                       .width;
        EXPECT_EQ(sum, std::stod(width));
    }
    // login_bg exists only as a JPEG: the JPG loader finds it and the local-image loader does not.
    auto background = CustomTools::getJPGImageWithName("login_bg");
    ASSERT_TRUE(background);
    EXPECT_FALSE(CustomTools::getLocalImageWithName("login_bg"));
    EXPECT_FALSE(CustomTools::getLocalImageWithName("no_such_picture"));
}

TEST_F(ToolboxTest, APictureWithoutItsAt2xFileIsNotFound)
{
    fs::path folder = home() / "bundle";
    fs::create_directories(folder);
    ASSERT_TRUE(picture(kit::Color::black())->writePng(folder / "plain.png"));
    ASSERT_TRUE(picture(kit::Color::black())->writePng(folder / "both.png"));
    ASSERT_TRUE(picture(kit::Color::black(), 4, 4)->writePng(folder / "both@2x.png"));
    kit::Bundle::main().setResourcePath(folder);
    EXPECT_FALSE(CustomTools::getLocalImageWithName("plain"));
    auto both = CustomTools::getLocalImageWithName("both");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), (kit::Size { 4, 4 }));
    // Set back to empty at the end because Bundle::main() is shared across tests.
    kit::Bundle::main().setResourcePath({});
}

TEST_F(ToolboxTest, BundlePropertyListsHoldTheChannelAndTheProvinces)
{
    auto channel = kit::Bundle::main().propertyList("channel");
    ASSERT_TRUE(channel);
    EXPECT_TRUE((*channel)["CHANNELID"].is_string());

    // The place list: numbered provinces, each one name over dictionaries of city names.
    auto area = kit::Bundle::main().propertyList("area");
    ASSERT_TRUE(area);
    ASSERT_TRUE(area->is_object());
    EXPECT_GE(area->size(), 30u);
    // Provinces are keyed by numbers written as strings, and key 0 holds a single entry whose key
    // is the province name.
    const auto& first = (*area)["0"];
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.begin().key(), "北京市");
    const auto& guangdong = (*area)["18"];
    ASSERT_TRUE(guangdong.contains("广东省"));
    std::vector<std::string> cities;
    // Each province maps to a list of dictionaries whose keys are city names; the values are not
    // checked.
    for (const auto& inner : guangdong["广东省"])
        for (const auto& [city, unused] : inner.items())
            cities.push_back(city);
    EXPECT_NE(std::ranges::find(cities, "深圳市"), cities.end());
}

TEST_F(ToolboxTest, ViewFactoriesSizeToTheirPictures)
{
    auto image = picture(kit::Color::black(), 30, 20);
    auto view = CustomTools::allocImageViewWithImage(image, { 5, 6 });
    EXPECT_EQ(view->frame(), (kit::Rect { 5, 6, 30, 20 }));
    EXPECT_TRUE(view->isUserInteractionEnabled());
    // A null image gives an empty frame rather than an error.
    EXPECT_EQ(CustomTools::allocImageViewWithImage(nullptr)->frame(), kit::Rect {});

    // The alignment argument 2 comes out as Right, as the next check shows.
    auto label = CustomTools::allocLabelWithFrame({ 0, 0, 100, 20 }, 2, 14, "文字", kit::Color::black());
    EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Right);
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_TRUE(label->backgroundColor().isClear());

    auto selected = picture(kit::Color::whiteColor(), 30, 20);
    auto button = CustomTools::allocButtonWithImage(image, selected, { 1, 2 });
    EXPECT_EQ(button->frame(), (kit::Rect { 1, 2, 30, 20 }));
    EXPECT_EQ(button->backgroundImageForState(kit::ControlState::Normal), image);
    EXPECT_EQ(button->backgroundImageForState(kit::ControlState::Selected), selected);
    // Highlighted reuses the selected picture, so a pressed button looks selected.
    EXPECT_EQ(button->backgroundImageForState(kit::ControlState::Highlighted), selected);
    EXPECT_EQ(button->titleEdgeInsets(), (kit::EdgeInsets { 0, 0, 0, -24 }));

    struct Target {
        int taps = 0;
        void tapped() { ++taps; }
    };
    auto target = std::make_shared<Target>();
    auto titled = CustomTools::allocButtonWithFrame(
        { 0, 0, 40, 30 }, image, selected, target, &Target::tapped, "A", kit::Color::black(), 20);
    // Sending TouchUpInside by hand calls the member function on the shared target exactly once.
    titled->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(titled->titleForState(kit::ControlState::Normal), "A");
    EXPECT_EQ(titled->backgroundImageForState(kit::ControlState::Highlighted), selected);
}

TEST_F(ToolboxTest, TextSizesAreZeroWithoutText)
{
    // Empty text gives zero size from both overloads; the bounded one returns a Rect.
    EXPECT_EQ(CustomTools::getSizeWithText("", 14), kit::Size {});
    EXPECT_EQ(CustomTools::getSizeWithText("", { 100, 100 }, 14), kit::Rect {});
    kit::Size one = CustomTools::getSizeWithText("祖诺祖诺", 14);
    EXPECT_GT(one.width, 40);
    // A 30-point-wide bound forces the four characters to wrap, so the height goes past the
    // one-line height.
    kit::Rect wrapped = CustomTools::getSizeWithText("祖诺祖诺", { 30, 1000 }, 14);
    EXPECT_LE(wrapped.width(), 30);
    EXPECT_GT(wrapped.height(), one.height);
}

TEST_F(ToolboxTest, ReachabilityAnswersFromTheMonitorOnceItRuns)
{
    auto& monitor = kit::Reachability::shared();
    monitor.reset();
    int status = kit::Reachability::kViaWWAN;
    monitor.setProbe([&] { return status; });
    // Before start(), both answers are false even though the probe would report WWAN.
    EXPECT_FALSE(CustomTools::isEnableInternet()) << "nothing is known before the monitor starts";
    EXPECT_FALSE(CustomTools::isEnable3G());
    monitor.start();
    EXPECT_TRUE(CustomTools::isEnableInternet());
    EXPECT_TRUE(CustomTools::isEnable3G());
    status = kit::Reachability::kViaWiFi;
    // The new status counts only after check() reads the probe again.
    monitor.check();
    EXPECT_TRUE(CustomTools::isEnableInternet());
    EXPECT_FALSE(CustomTools::isEnable3G());
    status = kit::Reachability::kNotReachable;
    monitor.check();
    EXPECT_FALSE(CustomTools::isEnableInternet());
    // Reset at the end because the monitor is shared.
    monitor.reset();
}

TEST_F(ToolboxTest, ProgressIndicatorBlocksTheKeyWindowUntilDismissed)
{
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    CustomTools::showWithStatus("上传中");
    // The key window stops taking touches while the spinner shows, and takes them again after
    // either kind of dismissal.
    EXPECT_FALSE(window->isUserInteractionEnabled());
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Spinning);
    CustomTools::dismissSuccess();
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Success);
    EXPECT_EQ(kit::ProgressHUD::status(), "success");

    CustomTools::showWithStatus("上传中");
    CustomTools::dismissError("上传失败");
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_EQ(kit::ProgressHUD::status(), "上传失败");
    // Ten seconds lets any timed steps the dismissals started run out inside this test.
    advance(10);
}

TEST_F(ToolboxTest, ChatPicturesLiveUnderDocumentsImageAndNamesStayInside)
{
    // saveData takes an optional; with nullopt it saves nothing and returns no path.
    auto path = CustomTools::saveData(std::string("bytes"), "a.amr");
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path), kit::Directories::documents() / "image" / "a.amr");
    EXPECT_EQ(kit::readFile(*path), "bytes");
    EXPECT_FALSE(CustomTools::saveData(std::nullopt, "b"));

    auto image = picture(kit::Color::rgb(1, 0, 0));
    ASSERT_TRUE(CustomTools::saveImage(image, "red.png"));
    auto back = CustomTools::readImageWithUrl("red.png");
    ASSERT_TRUE(back);
    // 0xFFFF0000 is opaque red with alpha in the top byte, matching rgb(1, 0, 0).
    EXPECT_EQ(back->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_FALSE(CustomTools::readImageWithUrl("missing.png"));

    // Names from a peer never lead out of the folder.
    for (const char* name : { "../escape", "..", ".", "a/b", "" }) {
        EXPECT_EQ(CustomTools::getImagePathWithName(name), "") << name;
        EXPECT_FALSE(CustomTools::saveData(std::string("x"), name)) << name;
        EXPECT_FALSE(CustomTools::saveDataList({ "x" }, name)) << name;
    }
    EXPECT_FALSE(fs::exists(kit::Directories::documents() / "escape"));

    CustomTools::deleteFileWithPath(*path);
    EXPECT_FALSE(fs::exists(*path));
    // An empty path is accepted without failing.
    CustomTools::deleteFileWithPath("");
}

// The folders of chat pictures, voices and cached pictures hold the user's files, so they
// are the owner's only, whether they are made now or an older install made them readable
// by everyone.
TEST_F(ToolboxTest, FoldersOfPicturesAndVoicesAreTheOwnersOnly)
{
    auto image = picture(kit::Color::black());
    struct Case {
        const char* name;
        fs::path folder;
        std::function<void()> use;
    } cases[] = {
        { "chat pictures", kit::Directories::documents() / "image",
            [] { ASSERT_TRUE(CustomTools::saveData(std::string("bytes"), "a.png")); } },
        { "received pictures", kit::Directories::documents() / "image",
            [] { (void)ChatWireMessage::imageDirectory(); } },
        { "voices", kit::Directories::documents() / "audio",
            [] { ASSERT_TRUE(AudioManager::saveAudioData("wav", "a.wav")); } },
        { "cached pictures", cacheFolder(),
            [&] {
                CustomTools::writeImageToFile(image, "http://127.0.0.1/a.png");
                ASSERT_TRUE(waitForFile(CustomTools::imageCachePath("http://127.0.0.1/a.png")));
            } },
    };
    // When older is true the folder is created first with mode 0755, so the use must tighten a
    // folder that already exists, not only create a new one.
    for (bool older : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (older ? ", made by an older install" : ", new"));
            std::error_code ignored;
            // Each case starts without its folder; the error code is ignored when the folder is
            // absent.
            fs::remove_all(c.folder, ignored);
            if (older) {
                fs::create_directories(c.folder);
                fs::permissions(c.folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                        | fs::perms::others_exec);
            }
            c.use();
            // Masking with perms::all drops the sticky and set-id bits; what remains must be
            // exactly the owner's read, write and search bits (0700).
            EXPECT_EQ(fs::status(c.folder).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

TEST_F(ToolboxTest, SavedListsRoundTripAsPropertyListArrays)
{
    EXPECT_FALSE(CustomTools::readSavedDataListWithName("gamesSearchHistoyList"));
    ASSERT_TRUE(CustomTools::saveDataList({ "王者", "跑酷", "" }, "gamesSearchHistoyList"));
    // A save replaces the whole list: after the second save only its two texts read back.
    ASSERT_TRUE(CustomTools::saveDataList({ "天天酷跑", "王者荣耀" }, "gamesSearchHistoyList"));
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gamesSearchHistoyList"),
        (std::vector<std::string> { "天天酷跑", "王者荣耀" }));
    EXPECT_FALSE(CustomTools::readSavedDataListWithName("userSearchHistoyList"));

    // The file is a real property list, and no temporary file is left beside it.
    fs::path folder = kit::Directories::documents() / "dataList";
    auto stored = kit::PropertyList::read(folder / "gamesSearchHistoyList");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, nlohmann::json::array({ "天天酷跑", "王者荣耀" }));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A damaged file reads as no list rather than as half a list.
    ASSERT_TRUE(kit::writeFileAtomically(folder / "broken", "<?xml version=\"1.0\"?><plist><array><string>a"));
    EXPECT_FALSE(CustomTools::readSavedDataListWithName("broken"));
}

// A saved list of a hundred bytes that names a million texts through shared references is
// refused as damaged before it is expanded: it is kept aside, the list reads as none, and
// neither it nor any list is written whole to the log. A sound list is logged by its size.
TEST_F(ToolboxTest, ASavedListThatExpandsPastItsBoundsIsKeptAside)
{
    // Twenty lists, each holding the next twice, the last one a text of ten characters.
    std::string data = sharedLevels(20, 2, 1,
        "\x5A"
        "0123456789");

    fs::path folder = kit::Directories::documents() / "dataList";
    fs::create_directories(folder);
    ASSERT_TRUE(kit::writeFileAtomically(folder / "gameVideoSearchHistoyList", data));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LT(log.size(), 1000u) << log.substr(0, 1000);
    // The ten-character text never shows up in the log, so it was neither expanded nor dumped.
    EXPECT_EQ(log.find("0123456789"), std::string::npos);
    auto aside
        = folder / ("gameVideoSearchHistoyList.damaged-" + std::to_string(static_cast<long long>(clock().now())));
    EXPECT_EQ(kit::readFile(aside), data);
    // The file is moved, not copied: nothing is left under the list's name.
    EXPECT_FALSE(fs::exists(folder / "gameVideoSearchHistoyList"));

    // The next search is saved in a new list and read back.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(CustomTools::saveDataList({ "secret search" }, "gameVideoSearchHistoyList"));
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"),
        std::vector<std::string> { "secret search" });
    log = testing::internal::GetCapturedStderr();
    // Texts are kept out of the log when saving as well as when reading.
    EXPECT_EQ(log.find("secret search"), std::string::npos) << log;
}

// A search history is a few kilobytes read on the main thread as the search box opens: a
// saved list past what the client writes there is set aside unread, and a history that would
// grow past it (in bytes, or in what its texts cost the reader) is saved as its newest texts
// that read back.
TEST_F(ToolboxTest, ASavedListIsBoundedByWhatTheClientWritesThere)
{
    fs::path folder = kit::Directories::documents() / "dataList";
    fs::create_directories(folder);
    const std::string name = "gameVideoSearchHistoyList";
    // Each text starts with its index, so no two entries are alike.
    auto texts = [](std::size_t count, const std::string& text) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(std::to_string(i) + text);
        return list;
    };

    // A sound list of 100 KB is more than a history holds: it is set aside without being read.
    auto large = kit::PropertyList::toXML(texts(2000, std::string(30, 'x')));
    ASSERT_TRUE(large);
    // If the limit were at or above this file's size the case would test nothing, so that is
    // asserted first.
    ASSERT_GT(large->size(), CustomTools::kSavedListMaxBytes);
    ASSERT_TRUE(kit::writeFileAtomically(folder / name, *large));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CustomTools::readSavedDataListWithName(name));
    auto log = testing::internal::GetCapturedStderr();
    // The log names the list and says it is too large, without its texts.
    EXPECT_NE(log.find(name + " is larger"), std::string::npos) << log;
    auto aside = folder / (name + ".damaged-" + std::to_string(static_cast<long long>(clock().now())));
    EXPECT_EQ(kit::readFile(aside), *large);
    fs::remove(aside);

    struct Case {
        const char* name;
        std::vector<std::string> history;
        // How many of the newest texts are kept; 0 for fewer than all, as many as fit.
        std::size_t kept;
    };
    // XML writes each & as the five-character reference &amp;, so 2000 of them take 10,000 bytes;
    // of four such texts only the newest three are expected to be kept.
    auto ampersands = texts(4, std::string(2000, '&'));
    const Case cases[] = {
        { "a short history", texts(3, "王者"), 3 },
        { "texts past the size", texts(2000, std::string(30, 'x')), 0 },
        { "texts past what their references cost", ampersands, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CustomTools::saveDataList(c.history, name));
        auto file = kit::readFile(folder / name);
        ASSERT_TRUE(file);
        EXPECT_LE(file->size(), CustomTools::kSavedListMaxBytes);
        auto read = CustomTools::readSavedDataListWithName(name);
        ASSERT_TRUE(read);
        ASSERT_FALSE(read->empty());
        // The newest text, the last element, is always kept.
        EXPECT_EQ(read->back(), c.history.back());
        if (c.kept) {
            EXPECT_EQ(read->size(), c.kept);
        } else {
            EXPECT_LT(read->size(), c.history.size());
        }
        // The newest texts, in their order.
        EXPECT_TRUE(std::equal(read->rbegin(), read->rend(), c.history.rbegin()));
        // Cutting a list down on save is not damage, so no set-aside copy is left.
        EXPECT_TRUE(zun::test::setAsideCopies(folder, name).empty());
    }
}

TEST_F(ToolboxTest, BackupMarkOnlyOnWhatExists)
{
    // A path that does not exist gets no mark and returns false.
    EXPECT_FALSE(CustomTools::addSkipBackupAttributeToItemAtURL(home() / "nothing"));
    fs::path file = home() / "Zun.db";
    ASSERT_TRUE(kit::writeFileAtomically(file, "db"));
    ASSERT_TRUE(CustomTools::addSkipBackupAttributeToItemAtURL(file));
    char value[4] = {};
    // getxattr returns the length of the stored value, so 1 means a one-byte value is set under
    // that attribute.
    EXPECT_EQ(::getxattr(file.c_str(), "user.zun.excludedFromBackup", value, sizeof value), 1);
    // Only checked to be positive.
    EXPECT_GT(CustomTools::freeDiskSpace(), 0u);
}

// The picture cache is marked at every use; where the mark cannot be set (a read-only home)
// the log says so once, and once more only after the mark worked in between.
TEST_F(ToolboxTest, AMarkThatCannotBeSetIsLoggedOncePerFailingStretch)
{
    // Each round calls both cache-path helpers, and both mark the folder; stderr is captured for
    // counting.
    auto uses = [] {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 20; ++i) {
            (void)CustomTools::defaultCachePath();
            (void)CustomTools::imageCachePath("http://127.0.0.1/a/" + std::to_string(i) + ".png");
        }
        return testing::internal::GetCapturedStderr();
    };
    auto count = [](const std::string& log) {
        const std::string line = "Error excluding Caches.cachedImage from backup ";
        std::size_t n = 0;
        // Searching again from at + 1 moves past the start of the last match, so each line is
        // counted once.
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    fs::create_directories(cacheFolder().parent_path());
    // A folder whose file system takes no such mark.
    fs::create_directory_symlink("/proc", cacheFolder());
    auto log = uses();
    EXPECT_EQ(count(log), 1u) << log;
    // A second batch while the mark still fails logs nothing more.
    EXPECT_EQ(count(uses()), 0u);

    fs::remove(cacheFolder());
    fs::create_directory(cacheFolder());
    // A real folder, where the mark works, starts a new stretch, so the next failure is logged
    // once more.
    EXPECT_EQ(count(uses()), 0u);
    fs::remove(cacheFolder());
    fs::create_directory_symlink("/proc", cacheFolder());
    EXPECT_EQ(count(uses()), 1u);
    fs::remove(cacheFolder());
}

TEST_F(ToolboxTest, PictureCacheFilesAreNamedByTheAddressDigestAndEncodedByIt)
{
    EXPECT_EQ(fs::path(CustomTools::defaultCachePath()), cacheFolder());
    EXPECT_EQ(cacheFolder().parent_path(), kit::Directories::library());

    struct Case {
        const char* url;
        kit::ImageFormat format;
    } cases[] = {
        { "http://127.0.0.1/a/head.png", kit::ImageFormat::Png },
        // ".png" anywhere in the address, even only in its query, makes a PNG.
        { "http://127.0.0.1/pic?name=x.png&w=2", kit::ImageFormat::Png },
        { "http://127.0.0.1/a/thumb.jpg", kit::ImageFormat::Jpeg },
        { "http://127.0.0.1/a/PHOTO.PNG", kit::ImageFormat::Jpeg },
    };
    auto image = picture(kit::Color::rgb(0, 0, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CustomTools::writeImageToFile(image, c.url);
        // The file is named by the MD5 of the whole address, query included.
        fs::path file = cacheFolder() / Md5Tools::MD5Hash(c.url);
        EXPECT_EQ(fs::path(CustomTools::imageCachePath(c.url)), file);
        ASSERT_TRUE(waitForFile(file));
        auto bytes = kit::readFile(file);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(
            kit::Image::sniff(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size())), c.format);
        auto cached = CustomTools::readImageFromFileWithPath(c.url);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->pixelWidth(), image->pixelWidth());
        // The file path itself is no address that was cached.
        EXPECT_FALSE(CustomTools::readImageFromFileWithPath(file.string()));
    }
    // Once the folder exists it carries the backup mark.
    (void)CustomTools::defaultCachePath();
    char value[4] = {};
    EXPECT_EQ(::getxattr(cacheFolder().c_str(), "user.zun.excludedFromBackup", value, sizeof value), 1);
}

TEST_F(ToolboxTest, ClearingTheCacheEmptiesItAndAWriteMakesItAgain)
{
    const std::string url = "http://127.0.0.1/a.png";
    auto image = picture(kit::Color::black());
    CustomTools::writeImageToFile(image, url);
    ASSERT_TRUE(waitForFile(CustomTools::imageCachePath(url)));

    // Undecodable data reads as a miss.
    ASSERT_TRUE(kit::writeFileAtomically(CustomTools::imageCachePath("http://bad"), "not a picture"));
    EXPECT_FALSE(CustomTools::readImageFromFileWithPath("http://bad"));

    CustomTools::clearCachedImage();
    // Clearing removes the folder itself, and the test waits because that may finish later.
    ASSERT_TRUE(waitForFile(cacheFolder(), false));
    EXPECT_FALSE(CustomTools::readImageFromFileWithPath(url));

    // A write after clearing creates the folder again.
    CustomTools::writeImageToFile(image, url);
    ASSERT_TRUE(waitForFile(CustomTools::imageCachePath(url)));
    EXPECT_TRUE(CustomTools::readImageFromFileWithPath(url));
}

TEST_F(ToolboxTest, ConcurrentWritesOfOnePictureLeaveOneWholeFile)
{
    const std::string url = "http://127.0.0.1/same.jpg";
    auto large = kit::Image::withColor(kit::Color::rgb(0.2, 0.4, 0.6), { 300, 300 }, 2);
    // Eight writes of the same address start at once and race for one file.
    for (int i = 0; i < 8; ++i)
        CustomTools::writeImageToFile(large, url);
    fs::path file = CustomTools::imageCachePath(url);
    ASSERT_TRUE(waitForFile(file));
    // Every reader in between sees a whole picture or none.
    for (int i = 0; i < 200; ++i) {
        if (auto cached = CustomTools::readImageFromFileWithPath(url)) {
            // 300 points at scale 2 is 600 pixels, so any picture read back must have its full
            // width.
            EXPECT_EQ(cached->pixelWidth(), 600);
        }
    }
    // In the end the folder holds one entry, the finished file, with nothing left over from the
    // racing writes.
    ASSERT_TRUE(
        runUntil([&] { return std::distance(fs::directory_iterator(cacheFolder()), fs::directory_iterator()) == 1; }));
}

}
