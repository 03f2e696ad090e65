#pragma once
// The general pasteboard, in place of the phone's: the text that copy put there, kept in
// the process (the chat's copy menu is its only writer).

#include <optional>
#include <string>

namespace kit {

class Pasteboard {
public:
    [[nodiscard]] static Pasteboard& generalPasteboard();

    [[nodiscard]] const std::optional<std::string>& string() const { return m_string; }
    void setString(std::optional<std::string> text);
    // How often something was put on the pasteboard.
    [[nodiscard]] unsigned changeCount() const { return m_changeCount; }

private:
    Pasteboard() = default;
    std::optional<std::string> m_string;
    unsigned m_changeCount = 0;
};

}
