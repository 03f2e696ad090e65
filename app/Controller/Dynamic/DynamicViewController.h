#pragma once
// The dynamics feed, the root screen of the second tab. Its own feature fills it; for now it is a bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zun {

class DynamicViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<DynamicViewController> create();

    // What an opener hands over: the source (0 feed, 1 own dynamics, 2 one dynamic) and
    // the dynamic of the one-dynamic source.
    [[nodiscard]] std::int32_t dynType() const { return m_dynType; }
    void setDynType(std::int32_t type) { m_dynType = type; }
    [[nodiscard]] const std::optional<std::string>& did() const { return m_did; }
    void setDid(std::optional<std::string> did) { m_did = std::move(did); }

protected:
    friend class kit::ViewController;
    DynamicViewController() = default;

private:
    std::int32_t m_dynType = 0;
    std::optional<std::string> m_did;
};

}
