#pragma once
// The paging state of one list: the page last asked for, a generation that a new first page
// moves on, and the answers that arrived before their turn. A person may ask for the next
// page again while one is still on its way (a second drag to the end), and the answers may
// arrive in any order; every answer of the current generation is applied exactly once and in
// page order, so that no page is lost and none lands before the pages above it. An answer for
// a generation asked before the latest first page belongs to a list no longer shown and is
// dropped.
//
//     auto page = m_pages.nextPage();
//     request(address(page), [weak, page](auto answer) {
//         ... strong->m_pages.didLoadPage(page, count, [weak, page, answer] { ...append it });
//     });

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zun {

class PageSequence {
public:
    // What a page request was for: its number and the generation of the list it belongs to.
    struct Page {
        std::int32_t number = 1;
        std::uint64_t generation = 0;
        friend bool operator==(const Page&, const Page&) = default;
    };

    explicit PageSequence(int pageSize)
        : m_pageSize(pageSize)
    {
    }

    [[nodiscard]] int pageSize() const { return m_pageSize; }
    void setPageSize(int size) { m_pageSize = size; }

    // Page 1 of a new generation: answers for pages asked before no longer count, and those
    // kept waiting are dropped.
    [[nodiscard]] Page firstPage();
    // The page after the one last asked for, in the same generation.
    [[nodiscard]] Page nextPage();
    // The page last asked for.
    [[nodiscard]] Page currentPage() const { return m_asked; }
    // Whether the page applied last was full, so that another page may exist.
    [[nodiscard]] bool hasMorePages() const { return m_hasMorePages; }
    // Answers of the current generation waiting for an earlier page.
    [[nodiscard]] std::size_t waitingAnswers() const { return m_waiting.size(); }
    // Answers dropped so far: for an older generation, or for a page already answered.
    [[nodiscard]] std::uint64_t droppedAnswers() const { return m_dropped; }

    // A page was answered with count items (a failed answer counts 0); apply puts them into
    // the list. When every earlier page of the generation has been applied, apply runs now,
    // followed by the answers that were waiting for it; otherwise it waits for them. Before
    // each apply runs, hasMorePages says whether that page was full. Returns false, and never
    // runs apply, for an answer of an older generation or for a page already applied.
    bool didLoadPage(const Page& page, std::size_t count, std::function<void()> apply);

    // What the lists of the screens do with an answer applied in its turn: page 1 (or the
    // first answer kept at all) becomes the list, a later page appends its items to it.
    template<typename List>
    static void keep(std::shared_ptr<List>& kept, const std::shared_ptr<List>& answer, std::int32_t number)
    {
        if (number == 1 || !kept) {
            kept = answer;
            return;
        }
        if (!answer || !answer->body)
            return;
        if (!kept->body)
            kept->body.emplace();
        kept->body->insert(kept->body->end(), answer->body->begin(), answer->body->end());
    }

private:
    struct Waiting {
        std::size_t count = 0;
        std::function<void()> apply;
    };

    int m_pageSize;
    Page m_asked { 1, 0 };
    // The last page of the generation applied so far (0: none yet).
    std::int32_t m_applied = 0;
    std::map<std::int32_t, Waiting> m_waiting;
    bool m_hasMorePages = false;
    std::uint64_t m_dropped = 0;
};

}
