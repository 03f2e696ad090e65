#pragma once
// The upload form, "上传信息设置": a recording about to be uploaded gets its title, its game
// (from the game chooser), its tags and its description. The form writes straight into the
// record the editor handed over and uploads nothing itself; "完成" checks the values and
// returns to the editor, which then starts the upload. Going back clears the game, the tags
// and the description, so that the editor starts nothing.

#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/Game/GameChoiceReceiver.h"
#include "kit/ui/TextField.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace kit {
class Button;
class View;
}

namespace zun {

class RecordObject;
class RegisterCell;

class SetVideoUploadInfoViewController : public BaseViewController,
                                         public GameChoiceReceiver,
                                         public kit::TextFieldDelegate {
public:
    [[nodiscard]] static std::shared_ptr<SetVideoUploadInfoViewController> create();

    enum Section : int { kTitleSection = 0, kGameSection = 1, kTagSection = 2, kDescriptionSection = 3 };
    static constexpr int kSectionCount = 4;
    static constexpr const char* kNoTitleText = "请输入标题";
    static constexpr const char* kNoTagText = "请输入标签";
    static constexpr const char* kNoDescriptionText = "请输入描述";
    static constexpr const char* kNoGameText = "请选择游戏名";
    static constexpr const char* kBadTagText = "标签不合法，请重新输入";
    // The longest tag, in UTF-16 units.
    static constexpr std::size_t kMaxTagLength = 7;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The record being described; the game chooser writes the game into it.
    [[nodiscard]] std::shared_ptr<RecordObject> recordVideoObj() const override { return m_recordVideoObj; }
    void setRecordVideoObj(std::shared_ptr<RecordObject> record) { m_recordVideoObj = std::move(record); }

    [[nodiscard]] const std::array<std::string, kSectionCount>& textList() const { return m_textList; }
    [[nodiscard]] const std::shared_ptr<kit::View>& sectionView(int section) const
    {
        return m_sectionViews.at(section);
    }
    // The input field of a section (none before the table built its row).
    [[nodiscard]] std::shared_ptr<kit::TextField> inputField(int section) const;
    [[nodiscard]] const std::shared_ptr<kit::Button>& sureButton() const { return m_sureButton; }

    // "完成": checks the values and, when they hold, returns to the editor.
    void sureAction();
    // Back: forgets the game, the tags and the description.
    void returnAction() override;
    // Every tag, the pieces between commas (half- or full-width), at most seven long.
    [[nodiscard]] static bool checkVideoTag(std::string_view tags);

    // The table: four sections of one input row each.
    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

    // The input fields.
    void textFieldDidEndEditing(kit::TextField& textField) override;
    bool textFieldShouldReturn(kit::TextField& textField) override;

protected:
    friend class kit::ViewController;
    SetVideoUploadInfoViewController();

private:
    void pushGameChooser();
    [[nodiscard]] std::shared_ptr<RegisterCell> rowOf(int section);

    std::array<std::shared_ptr<kit::View>, kSectionCount> m_sectionViews;
    std::array<std::string, kSectionCount> m_textList;
    std::shared_ptr<RecordObject> m_recordVideoObj;
    // One row per section, made once, so that each field keeps its text while the table
    // lays its rows out again.
    std::array<std::shared_ptr<RegisterCell>, kSectionCount> m_rows;
    std::shared_ptr<kit::Button> m_sureButton;
};

}
