#pragma once
// The shared look of the registration and password screens: a title and a back button, a
// plain table under an empty header 20 points high, one input row (RegisterCell) of 40
// points per field, and a red button in the table's footer. A screen describes its rows
// and its button once in viewDidLoad and reads the fields back by row. The rows are made
// once and kept, so a reload of the table never loses what was typed.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/TextField.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
}

namespace zun {

class RegisterCell;

class InputFormViewController : public BaseViewController, public kit::TextFieldDelegate {
public:
    // One input row.
    struct Row {
        std::string placeholder;
        // A fixed text, for rows the user does not type in.
        std::string text;
        kit::KeyboardType keyboard = kit::KeyboardType::Default;
        kit::ReturnKeyType returnKey = kit::ReturnKeyType::Default;
        bool secure = false;
        bool enabled = true;
        bool clearBackground = false;
        // The "accessory" picture at the right end of the row.
        bool accessory = false;
    };

    static constexpr double kRowHeight = 40;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The field of a row; none for a row the form does not have.
    [[nodiscard]] std::shared_ptr<kit::TextField> field(std::size_t row) const;
    [[nodiscard]] std::shared_ptr<RegisterCell> cell(std::size_t row) const;
    // The red button of the footer; none on a form without one.
    [[nodiscard]] const std::shared_ptr<kit::Button>& actionButton() const { return m_actionButton; }

    // Takes every swipe recogniser off the view, so that only the back button goes back.
    void removeSwipGestureReg();

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    InputFormViewController() = default;

    // Sets the title and the back button, adds the table with the rows and, when the
    // button has a title, the footer button that runs the action.
    void buildForm(const std::string& title, const std::vector<Row>& rows, const std::string& buttonTitle,
        std::function<void()> action);
    // Whether the screen takes the back swipe away each time it is about to appear.
    void setRemovesSwipeGesture(bool removes) { m_removesSwipeGesture = removes; }
    // A row was tapped (it is already deselected). Empty here.
    virtual void didSelectFormRow(std::size_t row) { (void)row; }

private:
    std::vector<std::shared_ptr<RegisterCell>> m_cells;
    std::shared_ptr<kit::Button> m_actionButton;
    bool m_removesSwipeGesture = false;
};

}
