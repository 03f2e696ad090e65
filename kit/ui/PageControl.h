#pragma once
// A row of page dots, in place of the phone's page control: one dot per page, the current
// one marked by colour or by its own dot image. A tap left or right of the middle moves
// one page that way and sends ValueChanged.

#include "kit/ui/Control.h"

namespace kit {

class PageControl : public Control {
public:
    [[nodiscard]] static std::shared_ptr<PageControl> create(Rect frame = {});

    [[nodiscard]] int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int pages);
    [[nodiscard]] int currentPage() const { return m_currentPage; }
    // Clamped to the pages; sends no event.
    void setCurrentPage(int page);
    [[nodiscard]] bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool on);
    // A style number kept for the callers that set one; the dots follow the images when
    // given, else the colours.
    [[nodiscard]] int pageControlStyle() const { return m_style; }
    void setPageControlStyle(int style) { m_style = style; }
    void setPageIndicatorTintColor(Color color);
    void setCurrentPageIndicatorTintColor(Color color);
    void setPageIndicatorImage(std::shared_ptr<Image> image);
    void setCurrentPageIndicatorImage(std::shared_ptr<Image> image);
    [[nodiscard]] const std::shared_ptr<Image>& pageIndicatorImage() const { return m_dotImage; }
    [[nodiscard]] const std::shared_ptr<Image>& currentPageIndicatorImage() const { return m_currentDotImage; }

    // The dot of a page in the bounds.
    [[nodiscard]] Rect dotRect(int page) const;
    [[nodiscard]] Size sizeForNumberOfPages(int pages) const;
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

protected:
    friend class View;
    explicit PageControl(Rect frame);
    void endTracking(Point location) override;

private:
    [[nodiscard]] Size dotSize(int page) const;

    int m_numberOfPages = 0;
    int m_currentPage = 0;
    bool m_hidesForSinglePage = false;
    int m_style = 0;
    Color m_dotColor = Color::white(1, 0.2);
    Color m_currentDotColor = Color::whiteColor();
    std::shared_ptr<Image> m_dotImage;
    std::shared_ptr<Image> m_currentDotImage;
};

}
