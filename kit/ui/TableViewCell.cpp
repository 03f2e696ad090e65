/*
 * A table row view that builds a content view holding an image view, a text label and, outside the
 * Default style, a detail label, and lays them out by its style after reserving room on the right
 * for an accessory. Selection and highlight both feed updateSelectionLook, which shows or removes
 * a selected background and tints the labels. A delete button, shown by the table, shifts the
 * content left and reports its tap back to the table, as touchesEnded does for ordinary taps. The
 * table also places a half-point separator through setSeparator.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, std::string reuseIdentifier)
{
    return View::make<TableViewCell>(style, std::move(reuseIdentifier));
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
}

void TableViewCell::didCreate()
{
    View::didCreate();
    // Built here, after construction, rather than in the constructor; the content view starts at
    // the cell's bounds and is resized in layoutSubviews.
    m_contentView = View::create(bounds());
    addSubview(m_contentView);
    m_imageView = ImageView::create();
    m_contentView->addSubview(m_imageView);
    m_textLabel = Label::create();
    // Value1 uses 17-point text; Default, Value2 and Subtitle use 18.
    m_textLabel->setFont(Font::systemFont(m_style == TableViewCellStyle::Value1 ? 17 : 18));
    m_contentView->addSubview(m_textLabel);
    if (m_style != TableViewCellStyle::Default) {
        m_detailTextLabel = Label::create();
        bool subtitle = m_style == TableViewCellStyle::Subtitle;
        // Subtitle puts a small black line under the text; Value1 and Value2 use a 17-point grey
        // detail beside it.
        m_detailTextLabel->setFont(Font::systemFont(subtitle ? 12 : 17));
        m_detailTextLabel->setTextColor(subtitle ? Color::black() : Color::rgb255(142, 142, 147));
        m_contentView->addSubview(m_detailTextLabel);
    }
    m_separator = View::create();
    // Stays hidden until setSeparator makes it visible.
    m_separator->setHidden(true);
    addSubview(m_separator);
}

void TableViewCell::prepareForReuse()
{
    // Resets what a recycled row could carry over: selection, highlight and an open delete
    // confirmation.
    setSelected(false);
    setHighlighted(false);
    hideDeleteConfirmation();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_accessoryView, std::move(view));
    setNeedsLayout();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_backgroundView, std::move(view), true);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    // Detaches the previous view so only the new one can appear; updateSelectionLook then inserts
    // the new one if the cell is selected or highlighted.
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    updateSelectionLook();
}

void TableViewCell::setSelected(bool selected, bool)
{
    // The animated flag has no effect; the look changes at once.
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook()
{
    // Selection style None suppresses the look entirely, even while the cell is selected.
    bool shown = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    m_textLabel->setHighlighted(shown);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(shown);
    // With no view of the caller's, a grey one is made the first time the look is needed and then
    // kept for later selections.
    if (shown && !m_selectedBackgroundView) {
        // The platform's grey selection look.
        m_selectedBackgroundView = View::create(bounds());
        m_selectedBackgroundView->setBackgroundColor(Color::white(0.85));
    }
    if (!m_selectedBackgroundView)
        return;
    if (shown && !m_selectedBackgroundView->superview()) {
        // Placed near the bottom of the subview order, one slot higher when a background view is
        // set, so the labels in the content view draw over it.
        std::size_t index = m_backgroundView ? 1 : 0;
        insertSubview(m_selectedBackgroundView, index);
        m_selectedBackgroundView->setFrame(bounds());
    } else if (!shown) {
        m_selectedBackgroundView->removeFromSuperview();
    }
}

double TableViewCell::accessoryWidth() const
{
    // Room reserved at the right edge: a caller's view takes its own width plus a 15-point margin,
    // so a 51-point switch reserves 66; the drawn accessories use fixed widths.
    if (m_accessoryView)
        return m_accessoryView->frame().width() + 15;
    switch (m_accessoryType) {
    case TableViewCellAccessoryType::DisclosureIndicator:
        return 33;
    case TableViewCellAccessoryType::Checkmark:
        return 39;
    case TableViewCellAccessoryType::DetailDisclosureButton:
        return 67;
    case TableViewCellAccessoryType::None:
        break;
    }
    return 0;
}

void TableViewCell::setSeparator(bool visible, const Color& color, EdgeInsets inset)
{
    m_separator->setHidden(!visible);
    m_separator->setBackgroundColor(color);
    // A half-point line along the bottom edge, narrowed by the insets: a 320-point cell with a
    // left inset of 15 gets a line starting at x 15 and 305 points long.
    double h = 0.5;
    m_separator->setFrame({ inset.left, bounds().height() - h, bounds().width() - inset.left - inset.right, h });
    // Raised above the subviews present at this call, such as the background views.
    bringSubviewToFront(m_separator.get());
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    // While the delete button shows, the content and accessory slide left by its 82-point width.
    double shift = m_deleteButton ? kDeleteButtonWidth : 0;
    // Example: a 320-point cell with a disclosure indicator gives a content view 287 points wide,
    // so its labels end at x 272.
    double contentWidth = b.width() - accessoryWidth();
    m_contentView->setFrame({ -shift, 0, contentWidth, b.height() });
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
    if (m_accessoryView) {
        Rect f = m_accessoryView->frame();
        m_accessoryView->setFrame(
            { b.width() - 15 - f.width() - shift, std::round((b.height() - f.height()) / 2), f.width(), f.height() });
    }
    if (m_deleteButton)
        m_deleteButton->setFrame({ b.width() - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.height() });
    // Keeps the x and width set by setSeparator and only follows the cell's height down to the
    // bottom edge.
    m_separator->setFrame({ m_separator->frame().x(), b.height() - 0.5, m_separator->frame().width(), 0.5 });

    // Image at the left, then the labels as the style places them.
    double x = 15;
    // An image takes its natural size, centred vertically 15 points in, and pushes the labels past
    // it with another 15-point gap: a 29-point image starts the labels at x 59. Without one the
    // image view gets an empty frame.
    if (auto image = m_imageView->image()) {
        Size s = image->size();
        m_imageView->setFrame({ 15, std::round((b.height() - s.height) / 2), s.width, s.height });
        x = 15 + s.width + 15;
    } else {
        m_imageView->setFrame({});
    }
    double right = contentWidth - 15;
    // Clamped to zero so a narrow cell never gives a negative width.
    double available = std::max(0.0, right - x);
    switch (m_style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFrame({ x, 0, available, b.height() });
        break;
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
        // The detail is kept whole first, up to the available width, and the text gets what
        // remains after a 10-point gap: with 213 points and an 80-point detail the text may take
        // 123. The detail is right-aligned against the content's right margin.
        Size detail = m_detailTextLabel->sizeThatFits({});
        detail.width = std::min(detail.width, available);
        Size text = m_textLabel->sizeThatFits({});
        text.width = std::min(text.width, std::max(0.0, available - detail.width - 10));
        m_textLabel->setFrame({ x, std::round((b.height() - text.height) / 2), text.width, text.height });
        m_detailTextLabel->setFrame(
            { right - detail.width, std::round((b.height() - detail.height) / 2), detail.width, detail.height });
        break;
    }
    case TableViewCellStyle::Subtitle: {
        Size text = m_textLabel->sizeThatFits({});
        Size detail = m_detailTextLabel->sizeThatFits({});
        // Text and detail are centred as a pair: in a 44-point row with a 22-point text and a
        // 15-point detail, the text starts at y 4 and the detail at y 26.
        double top = std::round((b.height() - text.height - detail.height) / 2);
        m_textLabel->setFrame({ x, top, std::min(text.width, available), text.height });
        m_detailTextLabel->setFrame({ x, top + text.height, std::min(detail.width, available), detail.height });
        break;
    }
    }
}

void TableViewCell::drawRect(GraphicsContext& context, Rect)
{
    // A caller's accessory view replaces the drawn marks.
    if (m_accessoryView)
        return;
    Rect b = bounds();
    // The marks are measured from the right edge, or from the delete button's left edge while it
    // shows.
    double cx = b.width() - (m_deleteButton ? kDeleteButtonWidth : 0);
    double cy = b.height() / 2;
    switch (m_accessoryType) {
    case TableViewCellAccessoryType::DisclosureIndicator:
    // The detail disclosure type draws the same chevron as the plain indicator.
    case TableViewCellAccessoryType::DetailDisclosureButton:
        // A grey chevron 8 x 13 points, 15 points from the right edge.
        context.setStrokeColor(Color::rgb255(199, 199, 204));
        context.setLineWidth(2);
        context.beginPath();
        context.moveTo({ cx - 23, cy - 6.5 });
        context.lineTo({ cx - 16, cy });
        context.lineTo({ cx - 23, cy + 6.5 });
        context.strokePath();
        break;
    case TableViewCellAccessoryType::Checkmark:
        context.setStrokeColor(Color::rgb(0, 122 / 255.0, 1));
        context.setLineWidth(2);
        context.beginPath();
        // A blue check whose short stroke runs down 5 points and whose long stroke rises to 15
        // points from the reference edge.
        context.moveTo({ cx - 29, cy });
        context.lineTo({ cx - 24, cy + 5 });
        context.lineTo({ cx - 15, cy - 6 });
        context.strokePath();
        break;
    case TableViewCellAccessoryType::None:
        break;
    }
}

void TableViewCell::showDeleteConfirmation(const std::string& title)
{
    // Created once and reused when shown again, with only its title changing; the action holds the
    // cell weakly because the cell owns the button, and a cell no longer in a table ignores the
    // tap.
    if (!m_deleteButton) {
        m_deleteButton = Button::create(ButtonType::Custom);
        m_deleteButton->setBackgroundColor(Color::rgb255(255, 59, 48));
        m_deleteButton->titleLabel()->setFont(Font::systemFont(17));
        std::weak_ptr<TableViewCell> weak = self<TableViewCell>();
        m_deleteButton->addAction(
            [weak](Control&) {
                auto cell = weak.lock();
                if (!cell)
                    return;
                if (auto table = cell->tableView())
                    table->cellDeleteConfirmed(*cell);
            },
            ControlEvent::TouchUpInside);
        addSubview(m_deleteButton);
    }
    m_deleteButton->setTitle(title);
    // Laid out at once so the content shift and the button frame are in place before the caller
    // continues.
    setNeedsLayout();
    layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation()
{
    if (!m_deleteButton)
        return;
    m_deleteButton->removeFromSuperview();
    // Dropping the button clears showsDeleteConfirmation and lets the next layout put the content
    // back at x 0.
    m_deleteButton.reset();
    setNeedsLayout();
}

void TableViewCell::touchesBegan(const TouchSet& touches, const Event*)
{
    // The start point feeds the movement test in touchesMoved; an empty set starts from the
    // origin.
    m_touchStart = touches.empty() ? Point {} : touches.front()->locationInView(this);
    if (m_selectionStyle != TableViewCellSelectionStyle::None)
        setHighlighted(true);
}

void TableViewCell::touchesMoved(const TouchSet& touches, const Event*)
{
    if (touches.empty())
        return;
    Point p = touches.front()->locationInView(this);
    double dx = p.x - m_touchStart.x, dy = p.y - m_touchStart.y;
    // Moving more than 10 points along either axis drops the highlight; nothing restores it if the
    // finger returns, though lifting inside still counts as a tap.
    if (std::abs(dx) > 10 || std::abs(dy) > 10)
        setHighlighted(false);
}

void TableViewCell::touchesEnded(const TouchSet& touches, const Event*)
{
    // Keeps the cell alive until this method returns, whatever the table does with it during
    // cellWasTapped.
    auto keep = self<TableViewCell>();
    setHighlighted(false);
    // Lifting outside the cell ends without a tap; an empty set counts as inside.
    if (!touches.empty() && !bounds().contains(touches.front()->locationInView(this)))
        return;
    if (auto table = tableView())
        table->cellWasTapped(*this);
}

void TableViewCell::touchesCancelled(const TouchSet&, const Event*)
{
    setHighlighted(false);
}

}
