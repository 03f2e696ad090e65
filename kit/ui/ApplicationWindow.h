#pragma once
// The app's window, in place of the phone's window with its root screen: a window that
// holds the root view controller, fills itself with the root's view and tells the root
// when it appears. The application lists every window made here.

#include "kit/ui/Window.h"

namespace kit {

class ViewController;

class ApplicationWindow : public Window {
public:
    [[nodiscard]] static std::shared_ptr<ApplicationWindow> create(Rect frame);

    [[nodiscard]] std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    // Replaces the root; on a visible window the old root disappears and the new appears.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);

    // Makes the window key and shows it; the root appears the first time.
    void makeKeyAndVisible() override;
    [[nodiscard]] bool isVisibleWindow() const { return m_visible; }

protected:
    friend class View;
    explicit ApplicationWindow(Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<ViewController> m_rootViewController;
    bool m_visible = false;
};

}
