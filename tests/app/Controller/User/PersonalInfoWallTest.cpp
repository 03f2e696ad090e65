// The photo wall of the own profile: its rows of tiles and the add tile, the sheets of
// the head photo and of the others, setting a head picture and deleting a photo, the
// album picker behind the add tile, and the uploads: one at a time in the order picked,
// an answer that finds its picture after a delete moved it, and a failed upload that the
// chain passes over and reports at its end (a single picture fails without a word).

#include "Common/CustomTools.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "MeScreenFixture.h"
#include "Model/User/Photo.h"
#include "View/photoView/PhotoView.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Camera.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "support/ProgressStatusCheck.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>

namespace zun::test {
namespace {

// Routes of the wall: uploading a picture, making a photo the head picture, and deleting a photo.
constexpr const char* kUpload = "/Owner/uploadImg";
constexpr const char* kHead = "/Owner/selectImg";
constexpr const char* kDelete = "/Owner/deleteImg";

class PersonalInfoWallTest : public MeScreenFixture {
protected:
    // The tests see a machine without a camera, whatever this one has.
    void SetUp() override
    {
        MeScreenFixture::SetUp();
        // The camera lookup is pointed at an empty folder under the test home, so no camera is
        // found. TearDown clears that setting before the base teardown, so later tests see the
        // default.
        std::filesystem::create_directories(home() / "dev");
        kit::Camera::setDeviceFolder(home() / "dev");
    }
    void TearDown() override
    {
        kit::Camera::setDeviceFolder({});
        MeScreenFixture::TearDown();
    }
    // A profile with photos "1" … "n", photo `head` (if any) the head picture.
    std::shared_ptr<UserBody> signInWithPhotos(int count, int head = 0)
    {
        auto body = profile();
        // The photo list is engaged even for count 0, so the profile holds an empty list rather
        // than none. Ids run from 1 to count; head counts from 1 too, and 0 makes no photo the
        // head picture.
        body->photos.emplace();
        for (int i = 1; i <= count; ++i) {
            auto photo = std::make_shared<Photo>(std::to_string(i), "/photos/" + std::to_string(i) + ".jpg");
            photo->is_userface = i == head ? 1 : 0;
            body->photos->push_back(photo);
        }
        return signInWithProfile(body);
    }
    std::shared_ptr<PersonalInfoViewController> showProfile()
    {
        auto root = show(BaseViewController::create());
        auto page = PersonalInfoViewController::create();
        page->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(page, true);
        settle();
        window()->layoutIfNeeded();
        return page;
    }
    std::vector<std::shared_ptr<PhotoView>> tiles() const { return findAll<PhotoView>(); }
    // An 8×8 red image; only its being a picture matters, not its content.
    static std::shared_ptr<kit::Image> picture() { return kit::Image::withColor(kit::Color::rgb(1, 0, 0), { 8, 8 }); }
    // The ids of the wall's stored photos, "?" for a waiting picture, "+" for the add tile.
    static std::string wallOf(const PersonalInfoViewController& page)
    {
        // With photos 1 and 2 stored and one picture waiting, the wall reads "1,2,?,+". An entry
        // with a photo but no ID adds an empty name.
        std::string wall;
        for (const auto& entry : page.headImageArray()) {
            if (!wall.empty())
                wall += ",";
            wall += entry->photo ? entry->photo->ID.value_or("") : entry->addTile ? "+" : "?";
        }
        return wall;
    }
    static std::vector<std::string> sheetButtons()
    {
        // Reads the button titles of the last visible sheet, the one on top, in button order. With
        // no sheet it returns an empty list, so a comparison fails instead of reading a missing
        // sheet.
        std::vector<std::string> titles;
        auto sheets = kit::ActionSheet::visibleSheets();
        if (sheets.empty())
            return titles;
        for (long i = 0; i < sheets.back()->numberOfButtons(); ++i)
            titles.push_back(sheets.back()->buttonTitleAtIndex(i).value_or(""));
        return titles;
    }
    // Answers the uploads in turn: the n-th gets photo id "u<n>", or a refusal when n is in `refused`.
    void answerUploads(std::set<int> refused = {})
    {
        // The counter is shared by every call of this handler and starts at 0 on each call of
        // answerUploads, so uploads answered before, such as a held one, are not counted. After a
        // held first upload, answerUploads({1}) refuses the second upload and stores the third as
        // "u2".
        auto count = std::make_shared<std::atomic<int>>(0);
        server().on(apiRoute(kUpload), [count, refused](const StandInRequest&) {
            int n = ++*count;
            if (refused.contains(n))
                return StandInAnswer::json(R"({"code":0,"message":"上传失败"})");
            return StandInAnswer::json(nlohmann::json { { "code", 1 },
                { "body",
                    { { "img_id", "u" + std::to_string(n) }, { "img_url", "/up/" + std::to_string(n) + ".jpg" } } } }
                                           .dump());
        });
    }
};

TEST_F(PersonalInfoWallTest, TheWallHasOneRowUpToFiveEntriesTwoAboveAndAtMostTenTiles)
{
    struct WallCase {
        int photos;
        std::size_t tiles;
        int rows;
        bool addTile;
    };
    // Each case is photos, tiles shown, header rows, and whether the add tile shows. Four photos
    // and the add tile fill one row of five. Five photos push the add tile to a second row. From
    // ten photos on, only ten tiles show, with no add tile.
    const WallCase cases[] = { { 0, 1, 1, true }, { 4, 5, 1, true }, { 5, 6, 2, true }, { 9, 10, 2, true },
        { 10, 10, 2, false }, { 12, 10, 2, false } };
    // side = (320 − 45) / 5 = 55: five tiles and six 7.5-wide gaps across 320. A two-row header is
    // (55 + 7.5) × 2 + 7.5 + 20 = 152.5 high; a one-row header is 90.
    const double side = (320.0 - 45) / 5;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.photos) + " photos");
        signInWithPhotos(c.photos);
        auto page = showProfile();
        auto shown = tiles();
        ASSERT_EQ(shown.size(), c.tiles);
        EXPECT_DOUBLE_EQ(page->tableHeadView()->frame().height(), (side + 7.5) * c.rows + 7.5 + 20);
        // The entry list ends with the add entry even when the wall is full; only its tile is left
        // out. The add tile is tagged with the entry count, so the last tile carries that tag only
        // when the add tile is shown.
        EXPECT_EQ(page->headImageArray().back()->addTile, true);
        EXPECT_EQ(shown.back()->tag() == static_cast<int>(page->headImageArray().size()), c.addTile)
            << "the add tile is the last tile";
        EXPECT_DOUBLE_EQ(shown[0]->frame().x(), 7.5);
        if (c.tiles > 5) {
            // 7.5 above the first row, 55 for that row and 7.5 between rows puts the sixth tile at
            // y = 70.
            EXPECT_DOUBLE_EQ(shown[5]->frame().y(), side + 7.5 + 7.5) << "the sixth tile starts the second row";
        }
    }
    EXPECT_TRUE(findText("点击照片可以删除，设置为头像或者查看大图"));
}

TEST_F(PersonalInfoWallTest, TheHeadPhotoOffersOnlyTheBrowserAndAnotherPhotoCanBecomeTheHead)
{
    answer(kHead, R"({"code":1})");
    // Three photos with photo 1 as the head picture, so photoIndex, counted from 0, is 0 and the
    // head mark sits on the first tile.
    auto body = signInWithPhotos(3, 1);
    auto page = showProfile();
    ASSERT_EQ(page->photoIndex(), 0);
    EXPECT_EQ(page->photoTagView()->superview().get(), tiles()[0].get());
    renderPNG();

    tap(*tiles()[0]);
    settle();
    // The head photo's sheet has only the browser and cancel; the other photos' sheets also offer
    // making the head picture and deleting.
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> { "查看大图", "取消" }));
    tap("取消");
    settle();

    tap(*tiles()[2]);
    settle();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> { "查看大图", "设为头像", "删除图片", "取消" }));
    tap("设为头像");
    // The head request carries the user and the photo's id in its query; the third tile is photo
    // 3.
    auto sent = waitForRequest(kHead);
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_EQ(sent.queryValue("img_id"), "3");
    // Once accepted, the index moves to 2. In the profile, the head flag moves from photo 1 to
    // photo 3 and the face URL becomes photo 3's URL, and the mark moves to its tile.
    ASSERT_TRUE(runUntil([&] { return page->photoIndex() == 2; }));
    EXPECT_TRUE(findText("设置头像成功"));
    EXPECT_EQ((*body->photos)[0]->is_userface, 0);
    EXPECT_EQ((*body->photos)[2]->is_userface, 1);
    EXPECT_EQ(body->userface, (*body->photos)[2]->img_url);
    EXPECT_EQ(page->photoTagView()->superview().get(), tiles()[2].get());
}

TEST_F(PersonalInfoWallTest, DeletingAPhotoTakesItOffTheWallAndTheProfileAndARefusalKeepsIt)
{
    // Only the first delete gets the refusal; later deletes get the accepting answer registered
    // next.
    server().answerOnce(
        apiRoute(kDelete), StandInAnswer::json(R"({"code":900003,"message":"不能直接删除设置为头像的照片"})"));
    answer(kDelete, R"({"code":1})");
    auto body = signInWithPhotos(3);
    auto page = showProfile();
    tap(*tiles()[1]);
    settle();
    tap("删除图片");
    waitForRequest(kDelete);
    settle(0.5);
    // The refused delete leaves every entry on the wall.
    EXPECT_EQ(wallOf(*page), "1,2,3,+");
    // The reason is longer than a line of the toast: it shows whole.
    ASSERT_TRUE(runUntil([] { return kit::ProgressHUD::status() == "不能直接删除设置为头像的照片"; }));
    EXPECT_TRUE(progressStatusShownWhole(*window()));

    tap(*tiles()[1]);
    settle();
    tap("删除图片");
    // The second delete request carries the tapped photo's id.
    auto sent = waitForRequest(kDelete, 2);
    EXPECT_EQ(sent.queryValue("img_id"), "2");
    // The accepted delete removes the photo from the wall and from the profile, leaving two photo
    // tiles and the add tile.
    ASSERT_TRUE(runUntil([&] { return wallOf(*page) == "1,3,+"; }));
    EXPECT_EQ(body->photos->size(), 2u);
    EXPECT_EQ(tiles().size(), 3u);
}

TEST_F(PersonalInfoWallTest, ThePictureFromTheAlbumIsUploadedWithTheUserAndTheSheetOffersNoCameraWithoutOne)
{
    answerUploads();
    auto body = signInWithPhotos(1);
    auto library = kit::ImagePickerController::libraryDirectory();
    // The album folder gets a 20×10 PNG for the picker to offer.
    std::filesystem::create_directories(library);
    ASSERT_TRUE(kit::Image::withColor(kit::Color::rgb(0, 0, 1), { 20, 10 })->writePng(library / "a.png"));
    auto page = showProfile();

    tap(*tiles().back());
    settle();
    // With no camera (see SetUp), the upload sheet offers the album and cancel only.
    ASSERT_FALSE(kit::ImagePickerController::isSourceTypeAvailable(kit::ImagePickerSourceType::Camera));
    EXPECT_EQ(kit::ActionSheet::visibleSheets().back()->title(), "上传图片");
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> { "相册", "取消" }));
    tap("相册");
    settle();
    auto picker = visible<kit::ImagePickerController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), kit::ImagePickerSourceType::SavedPhotosAlbum);
    EXPECT_EQ(picker->mediaTypes(), (std::vector<std::string> { kit::ImagePickerController::kMediaTypeImage }));
    ASSERT_TRUE(picker->pickItem(library / "a.png"));
    settle();
    EXPECT_EQ(visibleScreen(), page) << "the picker is dismissed";

    auto sent = waitForRequest(kUpload);
    EXPECT_EQ(sent.method, "POST");
    // The user id is accepted either as a form value or as a multipart part.
    EXPECT_EQ(sent.formValue("uid").value_or(sent.part("uid") ? sent.part("uid")->data : ""), "7");
    ASSERT_TRUE(sent.part("file"));
    EXPECT_FALSE(sent.part("file")->data.empty());
    // The upload is stored as "u1", the first answer of answerUploads.
    ASSERT_TRUE(runUntil([&] { return wallOf(*page) == "1,u1,+"; }));
    EXPECT_FALSE(page->photoIsUploading());
    ASSERT_EQ(body->photos->size(), 2u);
    EXPECT_EQ(body->photos->back()->ID, "u1");
    // The returned "/up/1.jpg" is stored resolved against the server's address.
    EXPECT_EQ(body->photos->back()->img_url, server().url("/up/1.jpg"));
}

TEST_F(PersonalInfoWallTest, PicturesPickedQuicklyUploadOneAtATimeInTheirOrder)
{
    auto body = signInWithPhotos(8);
    auto page = showProfile();
    // The first upload's answer is held with photo h1, so the pictures picked after it must wait.
    server().hold(
        apiRoute(kUpload), StandInAnswer::json(R"({"code":1,"body":{"img_id":"h1","img_url":"/up/h1.jpg"}})"));
    page->addPickedPicture(picture());
    page->addPickedPicture(picture());
    page->addPickedPicture(picture());
    // Three picked pictures join as waiting entries: 8 photos + 3 + the add entry = 12 entries,
    // yet only ten tiles show.
    EXPECT_EQ(wallOf(*page), "1,2,3,4,5,6,7,8,?,?,?,+");
    EXPECT_EQ(tiles().size(), 10u);
    page->addPickedPicture(picture());
    EXPECT_EQ(page->headImageArray().size(), 12u) << "no more than 11 entries take a new picture";
    waitForRequest(kUpload);
    runFor(0.3);
    // While the first answer is held, no second upload starts.
    EXPECT_EQ(server().requestsTo(apiRoute(kUpload)).size(), 1u) << "one upload at a time";

    // The answer for the later uploads is set before the release, so they get u1 and u2 from a
    // fresh counter.
    answerUploads();
    server().release();
    ASSERT_TRUE(runUntil([&] { return !page->photoIsUploading(); }));
    // The stored ids keep the order the pictures were picked: h1, then u1, then u2.
    EXPECT_EQ(wallOf(*page), "1,2,3,4,5,6,7,8,h1,u1,u2,+");
    EXPECT_EQ(server().requestsTo(apiRoute(kUpload)).size(), 3u);
    EXPECT_EQ(body->photos->size(), 11u);
    EXPECT_EQ(tiles().size(), 10u) << "ten photos and no add tile";
}

TEST_F(PersonalInfoWallTest, AnUploadAnsweredAfterADeleteReplacesItsOwnPicture)
{
    answer(kDelete, R"({"code":1})");
    auto body = signInWithPhotos(2);
    auto page = showProfile();
    // img_id arrives as a JSON number and must be stored as the string "77".
    server().hold(apiRoute(kUpload), StandInAnswer::json(R"({"code":1,"body":{"img_id":77,"img_url":"/up/77.jpg"}})"));
    page->addPickedPicture(picture());
    waitForRequest(kUpload);
    EXPECT_EQ(wallOf(*page), "1,2,?,+");

    tap(*tiles()[0]);
    settle();
    tap("删除图片");
    // Deleting photo 1 moves the waiting picture from the third entry to the second.
    ASSERT_TRUE(runUntil([&] { return wallOf(*page) == "2,?,+"; }));

    // The held answer arrives after that move; the page must store it on the waiting picture where
    // it is now, not at the place it had when the upload was sent.
    server().release();
    ASSERT_TRUE(runUntil([&] { return !page->photoIsUploading(); }));
    EXPECT_EQ(wallOf(*page), "2,77,+") << "the stored photo stays, the picture becomes photo 77";
    ASSERT_EQ(body->photos->size(), 2u);
    EXPECT_EQ((*body->photos)[0]->ID, "2");
    EXPECT_EQ((*body->photos)[1]->ID, "77");
}

TEST_F(PersonalInfoWallTest, AFailedUploadInAChainLeavesTheWallAndTheRestAreStillSentThenReported)
{
    auto body = signInWithPhotos(1);
    auto page = showProfile();
    server().hold(
        apiRoute(kUpload), StandInAnswer::json(R"({"code":1,"body":{"img_id":"h1","img_url":"/up/h1.jpg"}})"));
    page->addPickedPicture(picture());
    page->addPickedPicture(picture());
    page->addPickedPicture(picture());
    waitForRequest(kUpload);
    // The second picture is refused, the third is stored.
    answerUploads({ 1 });
    // The release lets the first upload store h1. The second, refused, leaves the wall, and the
    // third is still sent and stored as u2.
    server().release();
    ASSERT_TRUE(runUntil([&] { return !page->photoIsUploading(); }));
    EXPECT_EQ(wallOf(*page), "1,h1,u2,+");
    EXPECT_EQ(server().requestsTo(apiRoute(kUpload)).size(), 3u);
    EXPECT_EQ(body->photos->size(), 3u);
    // The one failure in the chain is reported once the chain ends.
    EXPECT_TRUE(findText("1张图片上传失败"));
}

TEST_F(PersonalInfoWallTest, ASinglePictureThatFailsLeavesTheWallWithoutAMessage)
{
    auto body = signInWithPhotos(1);
    auto page = showProfile();
    answerUploads({ 1 });
    page->addPickedPicture(picture());
    EXPECT_EQ(wallOf(*page), "1,?,+");
    waitForRequest(kUpload);
    ASSERT_TRUE(runUntil([&] { return !page->photoIsUploading(); }));
    // A refused lone picture leaves the wall with no message, neither the failure count nor the
    // answer's reason.
    EXPECT_EQ(wallOf(*page), "1,+");
    EXPECT_EQ(body->photos->size(), 1u);
    EXPECT_FALSE(findText("1张图片上传失败"));
    EXPECT_FALSE(findText("上传失败"));

    // The next chain counts afresh: two pictures, the first refused, are reported.
    answerUploads({ 1 });
    // A fresh answerUploads restarts its counter, so the first of these two is refused and the
    // second is stored as u2.
    page->addPickedPicture(picture());
    page->addPickedPicture(picture());
    ASSERT_TRUE(runUntil([&] { return !page->photoIsUploading() && wallOf(*page) == "1,u2,+"; }));
    EXPECT_TRUE(findText("1张图片上传失败"));
}

TEST_F(PersonalInfoWallTest, AWaitingPictureCannotBecomeTheHeadOrBeDeleted)
{
    signInWithPhotos(1);
    auto page = showProfile();
    // The upload is held and never released here, so the picture stays waiting through the taps.
    server().hold(apiRoute(kUpload));
    page->addPickedPicture(picture());
    waitForRequest(kUpload);
    for (const char* action : { "设为头像", "删除图片" }) {
        SCOPED_TRACE(action);
        tap(*tiles()[1]);
        settle(0.1);
        tap(action);
        // Either action on a waiting picture must show this message instead of sending a request.
        EXPECT_TRUE(findText("数据异常"));
        settle();
    }
    runFor(0.3);
    // Neither the head route nor the delete route was ever reached.
    EXPECT_TRUE(server().requestsTo(apiRoute(kHead)).empty());
    EXPECT_TRUE(server().requestsTo(apiRoute(kDelete)).empty());
}

}
}
