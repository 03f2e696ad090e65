#include "Controller/BaseViewController/PageSequence.h"

#include <utility>

namespace zun {

PageSequence::Page PageSequence::firstPage()
{
    m_asked = Page { 1, m_asked.generation + 1 };
    m_applied = 0;
    m_waiting.clear();
    return m_asked;
}

PageSequence::Page PageSequence::nextPage()
{
    ++m_asked.number;
    return m_asked;
}

bool PageSequence::didLoadPage(const Page& page, std::size_t count, std::function<void()> apply)
{
    if (page.generation != m_asked.generation || page.number <= m_applied || page.number > m_asked.number
        || m_waiting.contains(page.number)) {
        ++m_dropped;
        return false;
    }
    m_waiting.emplace(page.number, Waiting { count, std::move(apply) });
    const std::uint64_t generation = m_asked.generation;
    // An apply may start a new first page (a screen that reloads on what it was given); the
    // answers still waiting then belong to the old list and stay unapplied.
    while (generation == m_asked.generation) {
        auto next = m_waiting.find(m_applied + 1);
        if (next == m_waiting.end())
            break;
        m_applied = next->first;
        Waiting waiting = std::move(next->second);
        m_waiting.erase(next);
        m_hasMorePages = m_pageSize > 0 && waiting.count == static_cast<std::size_t>(m_pageSize);
        if (waiting.apply)
            waiting.apply();
    }
    return true;
}

}
