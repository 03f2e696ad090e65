#pragma once
// A search bar, in place of the phone's: a rounded text field with a placeholder and an
// optional cancel button with a title of the caller's, and a delegate told of editing,
// text changes, the search key and the cancel button.

#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"

#include <string>

namespace kit {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& searchBar)
    {
        (void)searchBar;
        return true;
    }
    virtual void searchBarTextDidBeginEditing(SearchBar& searchBar) { (void)searchBar; }
    virtual bool searchBarShouldEndEditing(SearchBar& searchBar)
    {
        (void)searchBar;
        return true;
    }
    virtual void searchBarTextDidEndEditing(SearchBar& searchBar) { (void)searchBar; }
    virtual void textDidChange(SearchBar& searchBar, const std::string& searchText)
    {
        (void)searchBar;
        (void)searchText;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& searchBar) { (void)searchBar; }
    virtual void searchBarCancelButtonClicked(SearchBar& searchBar) { (void)searchBar; }
};

class SearchBar : public View {
public:
    [[nodiscard]] static std::shared_ptr<SearchBar> create(Rect frame = {});

    [[nodiscard]] const std::string& text() const { return m_field->text(); }
    void setText(std::string text);
    [[nodiscard]] const std::string& placeholder() const { return m_field->placeholder(); }
    void setPlaceholder(std::string placeholder) { m_field->setPlaceholder(std::move(placeholder)); }
    [[nodiscard]] bool showsCancelButton() const { return m_showsCancelButton; }
    void setShowsCancelButton(bool shows, bool animated = false);
    // The cancel button, titled "Cancel" until the caller sets a title.
    [[nodiscard]] const std::shared_ptr<Button>& cancelButton() const { return m_cancelButton; }
    [[nodiscard]] const std::shared_ptr<TextField>& textField() const { return m_field; }
    [[nodiscard]] const Color& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(Color color);

    [[nodiscard]] std::shared_ptr<SearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { m_delegate = std::move(delegate); }

    [[nodiscard]] bool isEditing() const { return m_field->isEditing(); }
    bool becomeFirstResponder() override { return m_field->becomeFirstResponder(); }
    bool resignFirstResponder() override { return m_field->resignFirstResponder(); }

    // The natural height is 44 points.
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

    static constexpr double kHeight = 44;

protected:
    friend class View;
    explicit SearchBar(Rect frame);
    void didCreate() override;

private:
    class FieldDelegate;

    std::shared_ptr<TextField> m_field;
    std::shared_ptr<Button> m_cancelButton;
    std::shared_ptr<FieldDelegate> m_fieldDelegate;
    std::weak_ptr<SearchBarDelegate> m_delegate;
    bool m_showsCancelButton = false;
    Color m_barTintColor = Color::rgb255(201, 201, 206);
};

}
