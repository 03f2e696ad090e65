#include "kit/ui/Pasteboard.h"

namespace kit {

Pasteboard& Pasteboard::generalPasteboard()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::setString(std::optional<std::string> text)
{
    m_string = std::move(text);
    ++m_changeCount;
}

}
