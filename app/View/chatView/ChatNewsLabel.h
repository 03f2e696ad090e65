#pragma once
// The text of a text bubble: a label that a tap turns into the first responder with a
// one-item edit menu, "复制", which copies the whole text to the general pasteboard.

#include "kit/ui/Label.h"

namespace kit {
class GestureRecognizer;
}

namespace zun {

class ChatNewsLabel : public kit::Label {
public:
    [[nodiscard]] static std::shared_ptr<ChatNewsLabel> create(kit::Rect frame = {});

    void attachTapHandler();
    void handleTap(kit::GestureRecognizer& recognizer);
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    // Only copying is offered.
    [[nodiscard]] bool canPerformCopy() const { return true; }
    void copy();

    static constexpr const char* kCopyTitle = "复制";

protected:
    friend class kit::View;
    explicit ChatNewsLabel(kit::Rect frame);
    void didCreate() override;
};

}
