#pragma once
// A table row, in place of the phone's table cell: a content view with a text label, a
// detail label and an image view laid out by the cell's style, an accessory (a view of
// the caller's or a drawn disclosure indicator or check mark), selection and highlight,
// a reuse identifier, and the delete confirmation of swipe-to-delete.
//
// Subclasses are made with View::make and add their subviews in didCreate().

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <string>

namespace kit {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

class TableViewCell : public View {
public:
    [[nodiscard]] static std::shared_ptr<TableViewCell> create(
        TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] TableViewCellStyle style() const { return m_style; }
    [[nodiscard]] const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called when the table hands the cell out again; overrides call the base.
    virtual void prepareForReuse();

    [[nodiscard]] const std::shared_ptr<View>& contentView() const { return m_contentView; }
    [[nodiscard]] const std::shared_ptr<Label>& textLabel() const { return m_textLabel; }
    // None in the default style, which has no detail.
    [[nodiscard]] const std::shared_ptr<Label>& detailTextLabel() const { return m_detailTextLabel; }
    [[nodiscard]] const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    [[nodiscard]] const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    [[nodiscard]] TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    [[nodiscard]] TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { m_selectionStyle = style; }
    [[nodiscard]] const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    [[nodiscard]] const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // The table the cell is shown in, none while it waits for reuse.
    [[nodiscard]] std::shared_ptr<TableView> tableView() const { return m_tableView.lock(); }
    // The red confirmation button while swipe-to-delete shows it.
    [[nodiscard]] const std::shared_ptr<Button>& deleteConfirmationButton() const { return m_deleteButton; }
    [[nodiscard]] bool showsDeleteConfirmation() const { return m_deleteButton != nullptr; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    static constexpr double kDeleteButtonWidth = 82;

protected:
    friend class View;
    friend class TableView;
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    void setTableView(const std::shared_ptr<TableView>& table) { m_tableView = table; }
    void setSeparator(bool visible, const Color& color, EdgeInsets inset);
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();
    void updateSelectionLook();
    [[nodiscard]] double accessoryWidth() const;

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::weak_ptr<TableView> m_tableView;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    std::shared_ptr<View> m_separator;
    std::shared_ptr<Button> m_deleteButton;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Blue;
    bool m_selected = false;
    bool m_highlighted = false;
    Point m_touchStart;
};

}
