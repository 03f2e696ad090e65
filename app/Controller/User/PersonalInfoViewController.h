#pragma once
// The signed-in user's own profile: a photo wall over a grouped table of eleven rows.
// Every field but the account number can be changed: the text fields through the
// one-field editor, the city through the place pickers, the sex through a sheet, age and
// star sign through a birthday picker. The wall holds the user's stored photos, then the
// pictures picked on the phone that wait for their upload, then the add tile; pictures
// are uploaded one at a time, in the order they were picked. A stored photo can be shown
// full screen, made the head picture or deleted.
//
// The screen changes the state object's profile in place, so that every screen that
// shows the profile later sees the change.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/DatePickerSheet.h"
#include "kit/ui/ImagePickerController.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Image;
}

namespace zun {

class Photo;
class PhotoView;
class UserBody;

class PersonalInfoViewController : public BaseViewController,
                                   public kit::ActionSheetDelegate,
                                   public kit::ImagePickerControllerDelegate,
                                   public kit::DatePickerSheetDelegate {
public:
    // One entry of the wall. An entry keeps its identity while it moves: an upload's
    // answer finds its picture by the entry, not by a position that a delete may shift.
    struct WallEntry {
        // A picture stored on the server.
        std::shared_ptr<Photo> photo;
        // A picture picked on the phone and not yet stored.
        std::shared_ptr<kit::Image> picture;
        bool uploading = false;
        // The add tile, always last.
        bool addTile = false;
    };
    using Entry = std::shared_ptr<WallEntry>;

    [[nodiscard]] static std::shared_ptr<PersonalInfoViewController> create();
    ~PersonalInfoViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The wall.
    void updateTableHeadView();
    void photoAction(PhotoView& tile);
    void insertPhotos();
    // Where the full-screen browser opens on the photos at a position.
    void previewBigPhotoViewAtIndex(int index);
    void setPhotoAsHead(const Entry& entry);
    void deletePhoto(const Entry& entry);
    // Adds a picked picture before the add tile and sends it unless an upload runs.
    void addPickedPicture(std::shared_ptr<kit::Image> picture);

    [[nodiscard]] const std::vector<Entry>& headImageArray() const { return m_headImageArray; }
    [[nodiscard]] const std::shared_ptr<kit::View>& tableHeadView() const { return m_tableHeadView; }
    [[nodiscard]] std::optional<int> photoIndex() const { return m_photoIndex; }
    [[nodiscard]] int selectPhotoIndex() const { return m_selectPhotoIndex; }
    [[nodiscard]] bool photoIsUploading() const { return m_photoIsUploading; }
    [[nodiscard]] const std::shared_ptr<kit::View>& photoTagView() const { return m_photoTagView; }
    [[nodiscard]] const std::shared_ptr<kit::DatePickerSheet>& dateSelectionVC() const { return m_dateSelectionVC; }

    // The value text of a row, empty for an absent value.
    [[nodiscard]] std::string getCellInfoWithIndexPath(kit::IndexPath indexPath) const;
    // Whole calendar years from the birth date to the date, both in the phone's time zone.
    [[nodiscard]] static int ageInYears(double birthDate, double now);

    static constexpr std::array<const char*, 6> kTitleList1 { "Zun号", "昵称", "年龄", "性别", "星座", "个性签名" };
    static constexpr std::array<const char*, 3> kTitleList2 { "城市", "职业", "公司" };
    static constexpr std::array<const char*, 2> kTitleList3 { "兴趣爱好", "个人说明" };
    // The value label of a row.
    static constexpr int kValueTag = 296;

    // Table.
    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

    // Sheets, picker and birthday.
    void clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex) override;
    void didFinishPickingMediaWithInfo(
        kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override;
    void didSelectDate(kit::DatePickerSheet& sheet, double date) override;

protected:
    friend class kit::ViewController;
    PersonalInfoViewController() = default;

private:
    void addTileTapped(PhotoView& tile);
    [[nodiscard]] std::string titleAt(kit::IndexPath indexPath) const;
    [[nodiscard]] std::optional<std::size_t> positionOf(const Entry& entry) const;
    [[nodiscard]] Entry selectedEntry() const;
    void openEditor(std::int32_t attribute, const std::string& title);
    void showSheet(
        std::shared_ptr<kit::ActionSheet>& sheet, std::optional<std::string> title, std::vector<std::string> buttons);
    void openPicker(kit::ImagePickerSourceType source);
    void changeSex(const std::string& sex);
    // Sends the next picture that waits, if any. Once none is left, a chain of several
    // uploads reports how many failed; a single picture that fails just leaves the wall.
    void uploadNextPicture();
    void uploadPhotoWithImage(const Entry& entry);
    void didUpload(const Entry& entry, std::shared_ptr<Photo> stored);
    void sendFields(const std::string& key, const std::string& value, std::function<void(bool accepted)> done);
    void reloadTable();

    std::shared_ptr<kit::View> m_photoTagView;
    int m_selectPhotoIndex = 0;
    Entry m_selectedEntry;
    std::optional<int> m_photoIndex;
    std::shared_ptr<kit::View> m_tableHeadView;
    std::vector<Entry> m_headImageArray;
    bool m_photoIsUploading = false;
    // The uploads of the running chain, and how many of them failed.
    int m_chainUploads = 0;
    int m_failedUploads = 0;
    std::shared_ptr<kit::ActionSheet> m_imageSheet;
    std::shared_ptr<kit::ActionSheet> m_photoSheet;
    std::shared_ptr<kit::ActionSheet> m_sexSheet;
    std::shared_ptr<kit::ActionSheet> m_addHeadSheet;
    std::shared_ptr<kit::DatePickerSheet> m_dateSelectionVC;
};

}
