#pragma once
// The game tile: the game's icon with its name underneath and, for a game the user plays,
// a check mark over the icon. A completed touch on the tile switches the mark and writes
// the game's is_play (1 marked, 0 unmarked) before the tile tells its target, so that the
// target reads the new value; the tile sends nothing itself, and never undoes a switch.
// Owners that attach their own tap recogniser keep the tile from switching.

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
}

namespace zun {

class GameIconView;
class GameItem;

class ZunHotGameView : public kit::View {
public:
    // Laid out for a height of 92; owners make it 57 wide or a third of the screen.
    [[nodiscard]] static std::shared_ptr<ZunHotGameView> create(kit::Rect frame = {});

    // The game shown; the tile writes its is_play. None while filled by the parts only.
    [[nodiscard]] const std::shared_ptr<GameItem>& data() const { return m_data; }
    void setData(std::shared_ptr<GameItem> data) { m_data = std::move(data); }
    [[nodiscard]] const std::shared_ptr<GameIconView>& gameView() const { return m_gameView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& gameName() const { return m_gameName; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& selectedView() const { return m_selectedView; }
    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    // The target, held weakly; none once it is gone.
    [[nodiscard]] std::shared_ptr<void> delegate() const { return m_delegate.lock(); }

    // Keeps the game, shows its name and icon, and marks the tile when the user plays the
    // game. A game the user does not play leaves the mark as it was.
    void setHotGameWithItem(const std::shared_ptr<GameItem>& item);
    // The icon only; the game kept is not touched.
    void setGameThumb(const std::string& urlString);
    // The name only; the game kept is not touched.
    void setgameTitle(const std::string& title);

    // After every switch made by a touch, the tile calls selector on the target with its
    // game (none when it has none), while the target is alive.
    template<typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*selector)(std::shared_ptr<GameItem>))
    {
        m_delegate = target;
        if (!selector) {
            m_selector = nullptr;
            return;
        }
        m_selector = [selector](void* receiver, std::shared_ptr<GameItem> item) {
            (static_cast<T*>(receiver)->*selector)(std::move(item));
        };
    }

    // Marks the game as played and shows the check mark over the icon.
    void addSelectedView();
    // Marks the game as not played and takes the check mark away.
    void removeSelectedView();

    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

protected:
    friend class kit::View;
    explicit ZunHotGameView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<GameItem> m_data;
    std::shared_ptr<GameIconView> m_gameView;
    std::shared_ptr<kit::Label> m_gameName;
    std::shared_ptr<kit::ImageView> m_selectedView;
    std::weak_ptr<void> m_delegate;
    std::function<void(void*, std::shared_ptr<GameItem>)> m_selector;
    bool m_isSelected = false;
};

}
