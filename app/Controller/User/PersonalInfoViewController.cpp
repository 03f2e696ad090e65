/*
 * Shows and edits the signed-in user's profile held by Zun_Application: a photo wall as the table
 * header over three grouped sections of text rows. The wall is a vector of shared WallEntry
 * objects, each one an uploaded Photo, a picked picture waiting to upload, or the trailing add
 * tile. updateTableHeadView rebuilds every tile from that vector, and entries are found again by
 * identity, so answers that arrive after the wall changed still reach the right entry. Picked
 * pictures upload one at a time through uploadNextPicture. Sex and birthday go straight to the
 * server through sendFields, while the other rows push PersonalInfoEditViewController or
 * ProvinceViewController.
 */
#include "Controller/User/PersonalInfoViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/Zun_Application.h"
#include "Controller/BaseViewController/ScreenRequests.h"
#include "Controller/User/PersonalInfoEditViewController.h"
#include "Controller/User/ProvinceViewController.h"
#include "Model/User/Photo.h"
#include "Model/User/UserBody.h"
#include "View/CustomView/BigPhotoView.h"
#include "View/photoView/PhotoView.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// Gap around and between wall tiles. Five tiles and six gaps fill the width, hence the 45 (6 ×
// 7.5) in updateTableHeadView.
constexpr double kWallMargin = 7.5;
// At most two rows of five tiles are drawn; entries past the tenth stay in the wall without a
// tile.
constexpr std::size_t kMaxTiles = 10;
// addPickedPicture drops a pick once the wall holds more than 11 entries, add tile included. At
// exactly 11 the picture is still inserted, making 12.
constexpr std::size_t kMaxEntriesBeforePick = 11;
// 2001-01-01 00:00:00 UTC, where the birthday wheels start.
constexpr double kBirthdayPickerStart = 978307200;

// A JSON value that is a text or a number, as text.
std::optional<std::string> textOf(const nlohmann::json* value)
{
    // Gives "42" for the number 42 or the text "42", and the JSON form for other numbers (4.5
    // gives "4.5"). It gives none for a null pointer, booleans, null, objects and arrays.
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_number_integer())
        return std::to_string(value->get<long long>());
    if (value->is_number())
        return value->dump();
    return std::nullopt;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    // Null when the value is not an object or lacks the key, so a failed outer lookup flows into
    // textOf as none without further checks.
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::tm localDate(double seconds)
{
    // Local calendar fields for a time in seconds, converted to a time_t by kit::calendarSeconds;
    // ageInYears compares these fields.
    std::time_t time = kit::calendarSeconds(seconds);
    std::tm parts {};
    localtime_r(&time, &parts);
    return parts;
}

}

std::shared_ptr<PersonalInfoViewController> PersonalInfoViewController::create()
{
    auto screen = kit::ViewController::make<PersonalInfoViewController>();
    // The wall starts from the profile's photos as they are now.
    if (const auto& profile = Zun_Application::sharedApplication().userbody(); profile && profile->photos)
        for (const auto& photo : *profile->photos)
            if (photo)
                screen->m_headImageArray.push_back(std::make_shared<WallEntry>(WallEntry { photo, nullptr }));
    // The add tile closes the wall and stays last: addPickedPicture inserts before the final
    // entry, and uploadNextPicture skips it by its flag.
    screen->m_headImageArray.push_back(std::make_shared<WallEntry>(WallEntry { nullptr, nullptr, false, true }));

    // The head-picture overlay is a single view, placed onto the tile whose photo has is_userface
    // 1. Interaction is off so taps still reach the tile underneath.
    screen->m_photoTagView = kit::View::create({ 0, 0, 55, 55 });
    screen->m_photoTagView->setBackgroundColor(kit::Color::rgb(0, 0, 0, 0.4));
    screen->m_photoTagView->setUserInteractionEnabled(false);
    auto mark = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("user_photo_tag"));
    mark->setCenter({ 27.5, 27.5 });
    mark->setUserInteractionEnabled(false);
    screen->m_photoTagView->addSubview(mark);
    return screen;
}

PersonalInfoViewController::~PersonalInfoViewController()
{
    // The shared picker must not keep calling a screen that is gone.
    if (const auto& picker = Zun_Application::sharedApplication().imagePicker(); picker && !picker->delegate())
        picker->setDelegate({});
}

void PersonalInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("个人资料");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    // The table must exist before updateTableHeadView, which hangs the wall on it as the header.
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    updateTableHeadView();

    // The birthday sheet is made once. Both the age row and the star row open it, and its answer
    // arrives in didSelectDate.
    m_dateSelectionVC = kit::DatePickerSheet::create();
    m_dateSelectionVC->setDelegate(
        std::static_pointer_cast<kit::DatePickerSheetDelegate>(self<PersonalInfoViewController>()));
    m_dateSelectionVC->setHideNowButton(true);
    m_dateSelectionVC->setDisableBouncingWhenShowing(true);
    m_dateSelectionVC->setDisableMotionEffects(true);
    m_dateSelectionVC->setDisableBlurEffects(true);
    m_dateSelectionVC->setDatePickerMode(kit::DatePickerMode::Date);
    m_dateSelectionVC->setMinuteInterval(5);
    m_dateSelectionVC->setDate(kBirthdayPickerStart);

    auto& app = Zun_Application::sharedApplication();
    // The image picker lives on the app and is made only by the first screen that needs it; this
    // screen then takes over its delegate.
    if (!app.imagePicker()) {
        auto picker = kit::ImagePickerController::create();
        picker->setAllowsEditing(true);
        app.setImagePicker(picker);
    }
    app.imagePicker()->setDelegate(
        std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self<PersonalInfoViewController>()));
    app.imagePicker()->setMediaTypes({ kit::ImagePickerController::kMediaTypeImage });
}

void PersonalInfoViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Values changed by the editor or the place pickers show on the way back.
    reloadTable();
}

void PersonalInfoViewController::reloadTable()
{
    if (auto table = baseTableView())
        table->reloadData();
}

// The wall.

void PersonalInfoViewController::updateTableHeadView()
{
    // With width 375, side is (375 − 45) / 5 = 66 and step is 73.5. With more than five entries,
    // two rows make the height 73.5 × 2 + 7.5 + 20 = 174.5, the last 20 holding the hint line.
    const double width = screenWidth();
    const double side = (width - 45) / 5;
    const double step = side + kWallMargin;
    const int rows = m_headImageArray.size() > 5 ? 2 : 1;
    const double height = step * rows + kWallMargin + 20;
    // The header view and its hint are made only once; later calls resize the header, and the hint
    // keeps to the bottom edge through its flexible top margin.
    if (!m_tableHeadView) {
        m_tableHeadView = kit::View::create({ 0, 0, width, height });
        m_tableHeadView->setBackgroundColor(kit::Color::white(0.5));
        auto hint = CustomTools::allocLabelWithFrame({ kWallMargin, height - 20, width, 15 }, 0, 12,
            "点击照片可以删除，设置为头像或者查看大图", kit::Color::whiteColor());
        hint->setAutoresizingMask(kit::View::FlexibleTopMargin);
        m_tableHeadView->addSubview(hint);
    }
    m_tableHeadView->setFrame({ 0, 0, width, height });
    // Iterates over a copy because removing a tile changes subviews; only PhotoView tiles are
    // removed, so the hint stays.
    for (const auto& subview : std::vector(m_tableHeadView->subviews()))
        if (std::dynamic_pointer_cast<PhotoView>(subview))
            subview->removeFromSuperview();
    m_photoTagView->removeFromSuperview();
    // The head position is found again while drawing; it stays none if no shown photo is marked.
    m_photoIndex.reset();

    auto me = self<PersonalInfoViewController>();
    const std::size_t shown = std::min(m_headImageArray.size(), kMaxTiles);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& entry = m_headImageArray[i];
        // Tile i sits in column i % 5 and row i / 5. With step 73.5, tile 6 lands at (81, 81).
        auto tile = PhotoView::create({ step * static_cast<double>(i % 5) + kWallMargin,
            step * static_cast<double>(i / 5) + kWallMargin, side, side });
        // The tag is index + 1; photoAction subtracts the 1 to find the entry again.
        tile->setTag(static_cast<int>(i) + 1);
        if (entry->photo) {
            tile->setPhotWithUrl(entry->photo->img_url.value_or(""));
            // Records the head photo's position, which makes photoAction offer only viewing for
            // that tile.
            if (entry->photo->is_userface == 1) {
                m_photoIndex = static_cast<int>(i);
                m_photoTagView->setFrame({ 0, 0, side, side });
                tile->addSubview(m_photoTagView);
            }
        } else if (entry->addTile) {
            tile->setPhotWithImage(CustomTools::getLocalImageWithName("dis_icon_addfriends"));
        } else {
            // A picked picture that has not been stored yet shows from its local image.
            tile->setPhotWithImage(entry->picture);
        }
        if (entry->addTile)
            tile->addTarget(me, &PersonalInfoViewController::addTileTapped);
        else
            tile->addTarget(me, &PersonalInfoViewController::photoAction);
        m_tableHeadView->addSubview(tile);
    }
    if (auto table = baseTableView())
        table->setTableHeaderView(m_tableHeadView);
}

std::optional<std::size_t> PersonalInfoViewController::positionOf(const Entry& entry) const
{
    // Compares shared pointers, so an entry is found by identity even after earlier entries were
    // inserted or removed.
    auto it = std::find(m_headImageArray.begin(), m_headImageArray.end(), entry);
    if (it == m_headImageArray.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - m_headImageArray.begin());
}

PersonalInfoViewController::Entry PersonalInfoViewController::selectedEntry() const
{
    // The entry tapped last, wherever it stands now; none once it is gone.
    return m_selectedEntry && positionOf(m_selectedEntry) ? m_selectedEntry : nullptr;
}

void PersonalInfoViewController::photoAction(PhotoView& tile)
{
    // Tag 0 gives −1 and a tag beyond the wall gives a too-large index; either way the tap is
    // ignored.
    m_selectPhotoIndex = tile.tag() - 1;
    if (m_selectPhotoIndex < 0 || static_cast<std::size_t>(m_selectPhotoIndex) >= m_headImageArray.size())
        return;
    m_selectedEntry = m_headImageArray[static_cast<std::size_t>(m_selectPhotoIndex)];
    // The current head picture can only be viewed; any other entry can also be set as head or
    // deleted. A pending pick gets that fuller sheet too, but setPhotoAsHead and deletePhoto
    // refuse it with a tip.
    if (m_photoIndex && *m_photoIndex == m_selectPhotoIndex)
        showSheet(m_imageSheet, std::nullopt, { "查看大图" });
    else
        showSheet(m_photoSheet, std::nullopt, { "查看大图", "设为头像", "删除图片" });
}

void PersonalInfoViewController::addTileTapped(PhotoView& tile)
{
    (void)tile;
    insertPhotos();
}

void PersonalInfoViewController::insertPhotos()
{
    // The camera is offered only where the device has one. The sheet then has a different size,
    // which showSheet notices.
    if (kit::ImagePickerController::isSourceTypeAvailable(kit::ImagePickerSourceType::Camera))
        showSheet(m_addHeadSheet, "上传图片", { "相册", "拍照" });
    else
        showSheet(m_addHeadSheet, "上传图片", { "相册" });
}

// Stores the sheet in the given member, building it on first use or when its button count (cancel
// included) no longer matches. For example, an add sheet made with 相册 and 拍照 has 3 buttons, so
// asking for 相册 alone rebuilds it. Titles are not compared, and the title argument only takes
// effect on a rebuild.
void PersonalInfoViewController::showSheet(
    std::shared_ptr<kit::ActionSheet>& sheet, std::optional<std::string> title, std::vector<std::string> buttons)
{
    // The add tile's sheet is made again when the camera came or went since.
    if (!sheet || sheet->numberOfButtons() != static_cast<long>(buttons.size()) + 1)
        sheet = kit::ActionSheet::create(std::move(title),
            std::static_pointer_cast<kit::ActionSheetDelegate>(self<PersonalInfoViewController>()), "取消",
            std::nullopt, std::move(buttons));
    sheet->showInView(view());
}

void PersonalInfoViewController::previewBigPhotoViewAtIndex(int index)
{
    // The full-screen browser over the whole screen, on the profile's photos at this position.
    const auto& profile = Zun_Application::sharedApplication().userbody();
    if (!profile || !profile->photos)
        return;
    auto browser = BigPhotoView::create(profile->photos, index);
    browser->setFrame(kit::Screen::mainScreen().bounds());
    view()->addSubview(browser);
}

void PersonalInfoViewController::clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex)
{
    // Cancel does nothing. Every other button is dispatched by the sheet it came from and by its
    // title, not by its index.
    if (buttonIndex == actionSheet.cancelButtonIndex())
        return;
    auto title = actionSheet.buttonTitleAtIndex(buttonIndex).value_or("");
    if (&actionSheet == m_photoSheet.get() || &actionSheet == m_imageSheet.get()) {
        // Set-head and delete act on the entry tapped, found by identity, since uploads or
        // deletions may have moved it while the sheet was open.
        auto entry = selectedEntry();
        if (title == "查看大图")
            previewBigPhotoViewAtIndex(m_selectPhotoIndex);
        else if (title == "设为头像" && entry)
            setPhotoAsHead(entry);
        else if (title == "删除图片" && entry)
            deletePhoto(entry);
    } else if (&actionSheet == m_sexSheet.get()) {
        changeSex(title);
    } else if (&actionSheet == m_addHeadSheet.get()) {
        if (title == "相册")
            openPicker(kit::ImagePickerSourceType::SavedPhotosAlbum);
        else if (title == "拍照")
            openPicker(kit::ImagePickerSourceType::Camera);
    }
}

void PersonalInfoViewController::openPicker(kit::ImagePickerSourceType source)
{
    auto& app = Zun_Application::sharedApplication();
    const auto& picker = app.imagePicker();
    if (!picker)
        return;
    // The shared picker keeps the settings of the screen that used it last.
    picker->setDelegate(
        std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self<PersonalInfoViewController>()));
    picker->setMediaTypes({ kit::ImagePickerController::kMediaTypeImage });
    picker->setAllowsEditing(true);
    picker->setSourceType(source);
    presentViewController(picker, true);
}

void PersonalInfoViewController::didFinishPickingMediaWithInfo(
    kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info)
{
    // The cropped image is preferred, as the picker allows editing. Without either image nothing
    // is added, but the picker still closes.
    auto picture = info.editedImage ? info.editedImage : info.originalImage;
    if (picture)
        addPickedPicture(picture);
    picker.dismissViewControllerAnimated(true);
}

void PersonalInfoViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

void PersonalInfoViewController::addPickedPicture(std::shared_ptr<kit::Image> picture)
{
    if (m_headImageArray.size() > kMaxEntriesBeforePick)
        return;
    auto entry = std::make_shared<WallEntry>(WallEntry { nullptr, std::move(picture) });
    // Inserted before the last entry, the add tile, so the add tile always stays at the end.
    m_headImageArray.insert(m_headImageArray.end() - 1, entry);
    updateTableHeadView();
    // With an upload running the picture waits in the wall; the chain sends it.
    if (!m_photoIsUploading) {
        // A new chain starts with zeroed counts; picks made during a running upload join that
        // chain instead.
        m_chainUploads = 0;
        m_failedUploads = 0;
        uploadNextPicture();
    }
}

void PersonalInfoViewController::uploadNextPicture()
{
    // The first entry that has no stored photo, is not the add tile and is not being sent is a
    // waiting pick, so wall order decides upload order.
    auto next = std::find_if(m_headImageArray.begin(), m_headImageArray.end(),
        [](const Entry& entry) { return !entry->photo && !entry->addTile && !entry->uploading; });
    if (next != m_headImageArray.end()) {
        uploadPhotoWithImage(*next);
        return;
    }
    m_photoIsUploading = false;
    // A failed picture leaves the wall. After a chain of several the user hears how many
    // did, as the wall no longer shows which; one picture alone goes without a word.
    if (m_chainUploads > 1 && m_failedUploads > 0)
        CustomTools::showTipViewWithText(std::to_string(m_failedUploads) + "张图片上传失败");
    // Example: three picks in one chain with one failure give m_chainUploads 3 and m_failedUploads
    // 1, so the tip reads 1张图片上传失败. The counts are reset for the next chain.
    m_chainUploads = 0;
    m_failedUploads = 0;
}

void PersonalInfoViewController::uploadPhotoWithImage(const Entry& entry)
{
    // Set before the request so that addPickedPicture starts no second chain and uploadNextPicture
    // does not pick this entry again.
    m_photoIsUploading = true;
    ++m_chainUploads;
    entry->uploading = true;
    auto& app = Zun_Application::sharedApplication();
    RequestTool::Parameters parameters { { "uid", app.userid().value_or("") } };
    std::weak_ptr<PersonalInfoViewController> weak = self<PersonalInfoViewController>();
    uploadImageWithUrl(Endpoints::url(Endpoints::kUploadPhoto), parameters, entry->picture, std::nullopt,
        [weak, entry](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            // If the screen is gone the answer is dropped, and no further picture of the chain is
            // sent.
            auto strong = weak.lock();
            if (!strong)
                return;
            std::shared_ptr<Photo> stored;
            // Success needs no transport error, a JSON answer with code 1 and an img_id in body;
            // img_url may be missing. Either value may come as a number, which textOf turns into
            // text.
            if (!error && result.json && ScreenRequests::answerCode(*result.json) == 1) {
                const auto* body = member(*result.json, "body");
                auto id = body ? textOf(member(*body, "img_id")) : std::nullopt;
                auto url = body ? textOf(member(*body, "img_url")) : std::nullopt;
                if (id)
                    stored = std::make_shared<Photo>(*id, url);
            }
            strong->didUpload(entry, std::move(stored));
        });
}

void PersonalInfoViewController::didUpload(const Entry& entry, std::shared_ptr<Photo> stored)
{
    entry->uploading = false;
    // The entry may have left the wall meanwhile; the stored photo is still added to the profile.
    auto position = positionOf(entry);
    if (stored) {
        const auto& profile = Zun_Application::sharedApplication().userbody();
        if (profile) {
            if (!profile->photos)
                profile->photos.emplace();
            profile->photos->push_back(stored);
        }
        if (position) {
            // The entry now holds the server photo and drops its local image, so from here on it
            // counts as uploaded.
            entry->photo = std::move(stored);
            entry->picture = nullptr;
        }
    } else {
        ++m_failedUploads;
        if (position)
            m_headImageArray.erase(m_headImageArray.begin() + static_cast<std::ptrdiff_t>(*position));
    }
    // Redraws first, then sends the next waiting pick or ends the chain.
    updateTableHeadView();
    uploadNextPicture();
}

void PersonalInfoViewController::setPhotoAsHead(const Entry& entry)
{
    // Only an uploaded photo has an ID to send; a missing entry or a pending pick gets the 数据异常
    // tip instead.
    if (!entry || !entry->photo) {
        CustomTools::showTipViewWithText("数据异常");
        return;
    }
    auto photo = entry->photo;
    auto& app = Zun_Application::sharedApplication();
    // uid and img_id travel in the URL, and no parameter body is sent.
    auto url = Endpoints::url(
        Endpoints::kSetHeadPhoto, { { "uid", app.userid().value_or("") }, { "img_id", photo->ID.value_or("") } });
    std::weak_ptr<PersonalInfoViewController> weak = self<PersonalInfoViewController>();
    request<BaseObject>(url, std::nullopt, [weak, photo](kit::Result<std::shared_ptr<BaseObject>> answer) {
        if (!answer || (*answer)->code != 1)
            return;
        CustomTools::showTipViewWithText("设置头像成功");
        // One head picture at a time: the former one loses its mark.
        const auto& profile = Zun_Application::sharedApplication().userbody();
        // Marks are cleared by pointer in the profile and again in the wall. The chosen photo is
        // then marked, and its URL becomes the profile's userface.
        if (profile && profile->photos)
            for (const auto& each : *profile->photos)
                if (each && each != photo)
                    each->is_userface = 0;
        photo->is_userface = 1;
        if (profile)
            profile->userface = photo->img_url;
        if (auto strong = weak.lock()) {
            for (const auto& each : strong->m_headImageArray)
                if (each->photo && each->photo != photo)
                    each->photo->is_userface = 0;
            // Redrawing moves the overlay to the new head tile, and that tile's sheet becomes the
            // view-only one.
            strong->updateTableHeadView();
        }
    });
}

void PersonalInfoViewController::deletePhoto(const Entry& entry)
{
    if (!entry || !entry->photo) {
        CustomTools::showTipViewWithText("数据异常");
        return;
    }
    auto photo = entry->photo;
    auto& app = Zun_Application::sharedApplication();
    auto url = Endpoints::url(
        Endpoints::kDeletePhoto, { { "uid", app.userid().value_or("") }, { "img_id", photo->ID.value_or("") } });
    std::weak_ptr<PersonalInfoViewController> weak = self<PersonalInfoViewController>();
    request<BaseObject>(
        url, std::nullopt, [weak, entry, photo](const kit::Result<std::shared_ptr<BaseObject>>& answer) {
            if (!answer || (*answer)->code != 1)
                return;
            CustomTools::showTipViewWithText("图片删除成功");
            const auto& profile = Zun_Application::sharedApplication().userbody();
            // Removes every profile entry pointing at this Photo, and the wall entry likewise,
            // only after the server accepted.
            if (profile && profile->photos)
                std::erase(*profile->photos, photo);
            if (auto strong = weak.lock()) {
                std::erase(strong->m_headImageArray, entry);
                strong->updateTableHeadView();
            }
        });
}

// Fields.

void PersonalInfoViewController::sendFields(
    const std::string& key, const std::string& value, std::function<void(bool accepted)> done)
{
    auto& app = Zun_Application::sharedApplication();
    // Sends one key as an indented JSON object under fields. done gets true only for an answer
    // with code 1, and false for any other code or a failed request.
    RequestTool::Parameters parameters { { "uid", app.userid().value_or("") },
        { "fields", nlohmann::json { { key, value } }.dump(4) } };
    request<BaseObject>(Endpoints::url(Endpoints::kUpdateUserInfo), parameters,
        [done = std::move(done)](
            kit::Result<std::shared_ptr<BaseObject>> answer) { done(answer && (*answer)->code == 1); });
}

void PersonalInfoViewController::changeSex(const std::string& sex)
{
    const auto& profile = Zun_Application::sharedApplication().userbody();
    // Only the two sheet titles are accepted. The profile takes the new value before the request,
    // so the row shows it at once.
    if (!profile || (sex != "男" && sex != "女"))
        return;
    auto former = profile->sex;
    profile->sex = sex;
    reloadTable();
    std::weak_ptr<PersonalInfoViewController> weak = self<PersonalInfoViewController>();
    // The server gets 1 for 男 and 0 for 女.
    sendFields("sex", sex == "男" ? "1" : "0", [weak, profile, former, sex](bool accepted) {
        // Shown before the answer; a refusal takes it back unless it changed again since.
        if (accepted || profile->sex != sex)
            return;
        profile->sex = former;
        if (auto strong = weak.lock())
            strong->reloadTable();
    });
}

int PersonalInfoViewController::ageInYears(double birthDate, double now)
{
    auto birth = localDate(birthDate);
    auto today = localDate(now);
    // Counts years from the tm_year difference, less one while this year's birthday is still
    // ahead. For example, a difference of 23 in the same month, with today on day 19 and the birth
    // on day 20, gives 22. The result is never below 0.
    int years = today.tm_year - birth.tm_year;
    if (today.tm_mon < birth.tm_mon || (today.tm_mon == birth.tm_mon && today.tm_mday < birth.tm_mday))
        --years;
    return std::max(years, 0);
}

void PersonalInfoViewController::didSelectDate(kit::DatePickerSheet& sheet, double date)
{
    (void)sheet;
    const double now = kit::Clock::current().now();
    // A date in the future is refused with a tip, and nothing is sent.
    if (now - date < 0) {
        CustomTools::showTipViewWithText("请选择正确出生日期");
        return;
    }
    std::weak_ptr<PersonalInfoViewController> weak = self<PersonalInfoViewController>();
    sendFields(
        "birthday", DateTools::stringWithFormat(date, DateTools::dateFormatString()), [weak, date, now](bool accepted) {
            const auto& profile = Zun_Application::sharedApplication().userbody();
            if (!accepted || !profile)
                return;
            // Age and star are derived here rather than read back from the server; a refused save
            // leaves both unchanged.
            profile->age = std::to_string(ageInYears(date, now));
            profile->star = CustomTools::getAstroWithDate(date) + "座";
            if (auto strong = weak.lock())
                strong->reloadTable();
        });
}

// Table.

std::string PersonalInfoViewController::titleAt(kit::IndexPath indexPath) const
{
    auto row = static_cast<std::size_t>(indexPath.row);
    // Every section past 1 reads kTitleList3, and a row past its list gives an empty title.
    switch (indexPath.section) {
    case 0:
        return row < kTitleList1.size() ? kTitleList1[row] : "";
    case 1:
        return row < kTitleList2.size() ? kTitleList2[row] : "";
    default:
        return row < kTitleList3.size() ? kTitleList3[row] : "";
    }
}

std::string PersonalInfoViewController::getCellInfoWithIndexPath(kit::IndexPath indexPath) const
{
    const auto& profile = Zun_Application::sharedApplication().userbody();
    if (!profile)
        return {};
    const std::optional<std::string>* value = nullptr;
    // The row key is section × 10 + row, so section 1 row 2 gives 12, the company. A key without a
    // case, or a field with no value, shows an empty text.
    switch (indexPath.section * 10 + indexPath.row) {
    case 0:
        value = &profile->zuno_no;
        break;
    case 1:
        value = &profile->nickname;
        break;
    case 2:
        value = &profile->age;
        break;
    case 3:
        value = &profile->sex;
        break;
    case 4:
        value = &profile->star;
        break;
    case 5:
        value = &profile->signature;
        break;
    case 10:
        value = &profile->address;
        break;
    case 11:
        value = &profile->job;
        break;
    case 12:
        value = &profile->company;
        break;
    case 20:
        value = &profile->like;
        break;
    case 21:
        value = &profile->remark;
        break;
    default:
        break;
    }
    return value ? value->value_or("") : std::string();
}

int PersonalInfoViewController::numberOfSectionsInTableView(kit::TableView&)
{
    return 3;
}

int PersonalInfoViewController::numberOfRowsInSection(kit::TableView&, int section)
{
    switch (section) {
    case 0:
        return static_cast<int>(kTitleList1.size());
    case 1:
        return static_cast<int>(kTitleList2.size());
    default:
        return static_cast<int>(kTitleList3.size());
    }
}

std::optional<double> PersonalInfoViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    // The value text is measured at width 180, the width of the value label, so long texts grow
    // the row; a fixed offset is then added to that height.
    auto box = CustomTools::getSizeWithText(
        getCellInfoWithIndexPath(indexPath), { 180, kit::Screen::mainScreen().bounds().height() }, 14);
    return box.height() + 40 - 16.7;
}

std::optional<double> PersonalInfoViewController::heightForFooterInSection(kit::TableView&, int)
{
    return 10;
}

std::shared_ptr<kit::TableViewCell> PersonalInfoViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // A reused cell already carries its value label, found again by kValueTag; only a new cell
    // gets one made.
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    std::shared_ptr<kit::Label> value;
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Value1, "Cell");
        value = CustomTools::allocLabelWithFrame(
            { 100, 0, 180, cell->contentView()->bounds().height() }, 0, 14, {}, kit::Color::white(0.5));
        value->setTag(kValueTag);
        value->setAutoresizingMask(kit::View::FlexibleHeight);
        cell->contentView()->addSubview(value);
    } else {
        value = std::dynamic_pointer_cast<kit::Label>(cell->contentView()->viewWithTag(kValueTag));
    }
    cell->textLabel()->setText(titleAt(indexPath));
    if (value)
        value->setText(getCellInfoWithIndexPath(indexPath));
    // The first row, zuno_no, gets no accessory, because selecting it does nothing.
    if (indexPath.section == 0 && indexPath.row == 0)
        cell->setAccessoryView(nullptr);
    else
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    return cell;
}

void PersonalInfoViewController::openEditor(std::int32_t attribute, const std::string& title)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto editor = PersonalInfoEditViewController::create();
    // The editor reads its title and attribute in viewDidLoad, so both are set before the push.
    editor->setTitle(title);
    editor->setAttribute(attribute);
    editor->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(editor, true);
}

void PersonalInfoViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto title = titleAt(indexPath);
    // Uses the same section × 10 + row key as getCellInfoWithIndexPath. The editor number differs
    // from the key: job at key 11 opens attribute 7.
    switch (indexPath.section * 10 + indexPath.row) {
    case 1:
        openEditor(1, title);
        break;
    case 2:
    // Age and star both derive from the birthday, so both rows open the date sheet.
    case 4:
        m_dateSelectionVC->show();
        break;
    case 3:
        showSheet(m_sexSheet, "设置性别", { "男", "女" });
        break;
    case 5:
        openEditor(5, title);
        break;
    case 10:
        // The address is picked from places rather than typed; viewWillAppear reloads the row on
        // return.
        if (auto navigation = navigationController()) {
            auto provinces = ProvinceViewController::create();
            provinces->setHidesBottomBarWhenPushed(true);
            navigation->pushViewController(provinces, true);
        }
        break;
    case 11:
        openEditor(7, title);
        break;
    case 12:
        openEditor(8, title);
        break;
    case 20:
        openEditor(9, title);
        break;
    case 21:
        openEditor(10, title);
        break;
    default:
        break;
    }
}

}
