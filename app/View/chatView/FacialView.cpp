/*
 * Fills a page with a grid of buttons when loadFacialView is called. Each emoji button keeps its
 * emoji's index in its tag. A tap looks the emoji up again by that tag and hands it to the
 * delegate while the delegate lives; the delete key's press goes to the delegate the same way.
 */
#include "View/chatView/FacialView.h"

#include "Common/CustomTools.h"
#include "kit/ui/Button.h"
#include "kit/ui/EmojiList.h"
#include "kit/ui/Label.h"

namespace zun {

std::shared_ptr<FacialView> FacialView::create(kit::Rect frame)
{
    return kit::View::make<FacialView>(frame);
}

FacialView::FacialView(kit::Rect frame)
    : kit::View(frame)
{
}

void FacialView::loadFacialView(int page, kit::Size size)
{
    // The whole emoji list is fetched for every page, since each page indexes into it.
    m_faces = kit::EmojiList::all();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            auto button = kit::Button::create(
                kit::ButtonType::Custom, { column * size.width, row * size.height, size.width, size.height });
            button->setBackgroundColor(kit::Color::clear());
            // The bottom-right cell, row 3 column 8, is always the delete key.
            if (row == kRows - 1 && column == kColumns - 1) {
                button->setImage(CustomTools::getLocalImageWithName("sns_faceDelete"));
                button->addTarget(self<FacialView>(), &FacialView::removed, kit::ControlEvent::TouchUpInside);
            } else {
                // The index counts 35 per page and 9 per row: page 1, row 2, column 3 gives 35 +
                // 18 + 3 = 56.
                int number = kEmojiPerPage * page + kColumns * row + column;
                // An index past the list's end leaves that cell empty, because the continue skips
                // adding its button.
                if (number < 0 || std::size_t(number) >= m_faces.size())
                    continue;
                button->setTitle(m_faces[std::size_t(number)]);
                button->titleLabel()->setFont(kit::Font::fontWithName(kEmojiFont, 29));
                button->setTitleColor(kit::Color::black());
                // The colour emoji font runs a little wider than the cell; it is clipped, never shortened.
                button->titleLabel()->setLineBreakMode(kit::LineBreakMode::Clip);
                button->setTag(number);
                button->addTarget(self<FacialView>(), &FacialView::selected, kit::ControlEvent::TouchUpInside);
            }
            addSubview(button);
        }
    }
}

void FacialView::selected(kit::Control& sender)
{
    auto number = sender.tag();
    // The tag is checked again against the list before it is used as an index.
    if (number < 0 || std::size_t(number) >= m_faces.size())
        return;
    if (auto target = delegate())
        target->selectedFacialView(m_faces[std::size_t(number)]);
}

void FacialView::removed()
{
    if (auto target = delegate())
        target->removeFacialView();
}

}
