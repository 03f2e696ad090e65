#pragma once
// One page of the emoji panel: four rows of nine cells, the last cell the delete key and
// every other cell one emoji of the published lists (page p shows emoji 35p to 35p + 34).

#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class Control;
}

namespace zun {

class facialViewDelegate {
public:
    virtual ~facialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& emoji) { (void)emoji; }
    virtual void removeFacialView() { }
};

class FacialView : public kit::View {
public:
    [[nodiscard]] static std::shared_ptr<FacialView> create(kit::Rect frame = {});

    // Lays the page's cells out, each of the given size.
    void loadFacialView(int page, kit::Size size);
    void selected(kit::Control& sender);
    void removed();

    [[nodiscard]] const std::vector<std::string>& faces() const { return m_faces; }
    [[nodiscard]] std::shared_ptr<facialViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<facialViewDelegate> delegate) { m_delegate = std::move(delegate); }

    static constexpr int kRows = 4;
    static constexpr int kColumns = 9;
    static constexpr int kEmojiPerPage = kRows * kColumns - 1;
    static constexpr const char* kEmojiFont = "AppleColorEmoji";

protected:
    friend class kit::View;
    explicit FacialView(kit::Rect frame);

private:
    std::vector<std::string> m_faces;
    std::weak_ptr<facialViewDelegate> m_delegate;
};

}
