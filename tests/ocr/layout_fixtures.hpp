// Pass outputs made by hand for the layout tests: axis-aligned boxes given as x, y, width,
// height, with their texts and scores.
#pragma once

#include <string>
#include <vector>

#include "ocr/records.hpp"
#include "pipeline/types.hpp"

namespace vorx::testing {

inline Quad rect(float x, float y, float width, float height) {
    return {Point{x, y}, Point{x + width, y}, Point{x + width, y + height}, Point{x, y + height}};
}

struct Region {
    Quad box;
    std::string text;
    float score = 0.9f;
};

inline OcrOutput output_of(const std::vector<Region>& regions) {
    OcrOutput output;
    for (const Region& region : regions) {
        output.boxes.push_back(region.box);
        output.texts.push_back(region.text);
        output.scores.push_back(region.score);
        output.word_boxes.emplace_back();
    }
    return output;
}

} // namespace vorx::testing
