#pragma once
// A row's place in a table: its section and its row within the section.

#include <compare>

namespace kit {

struct IndexPath {
    int section = 0;
    int row = 0;

    [[nodiscard]] static IndexPath forRow(int row, int section) { return { section, row }; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}
