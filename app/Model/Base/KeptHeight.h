#pragma once
// Not an answer field: the height a view measured for a model's text within a width, kept
// with the model so that a long list measures each text once per width, not at every row
// height and layout. The texts it was measured from are set once, when the model is read
// or made; whoever changes them clears it.

#include <optional>

namespace zun {

struct KeptHeight {
    double width = 0;
    double height = 0;
};

// The height kept for the width, or the one measure() gives, kept for the next call.
template<typename Measure> double keptOrMeasured(std::optional<KeptHeight>& kept, double width, Measure&& measure)
{
    if (kept && kept->width == width)
        return kept->height;
    const double height = measure();
    kept = KeptHeight { width, height };
    return height;
}

// The height kept for the width, or none when the text has not been measured within it.
[[nodiscard]] inline std::optional<double> keptHeightAt(const std::optional<KeptHeight>& kept, double width)
{
    return kept && kept->width == width ? std::optional(kept->height) : std::nullopt;
}

}
