// The detection network's input: the page resized to multiples of 32 by the limit rule, then
// normalised into blue, green and red float planes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/nd_array.hpp"
#include "common/result.hpp"
#include "image/image.hpp"
#include "ocr/error.hpp"

namespace vorx {

// The detection size of a w x h page: with limit type "max" the page shrinks until its longer
// side is at most the limit; with any other type it grows until its shorter side reaches it.
// A limit type other than "min" uses an adaptive limit from the longer side (960, 1500, the
// call's own limit when `limit_set_by_call`, else 2000).
struct DetectionSize {
    int32_t width = 0;
    int32_t height = 0;
};
DetectionSize detection_size(int32_t w, int32_t h, std::string_view limit_type, int32_t limit_side_len,
                             bool limit_set_by_call);

// The page resized (always, even to its own size) to its detection size. Fails with
// OcrError::Preprocess "resize_h or resize_w <= 0" for a side of 0 or less, and when the
// network input for that size would not fit the 512 MiB image budget.
Result<Image, OcrError> resize_for_detection(const Image& page, std::string_view limit_type,
                                             int32_t limit_side_len, bool limit_set_by_call);

// The (1, 3, H, W) input: planes blue, green, red, each (byte x (1/255) - mean[i]) / std[i].
NdArray normalize_for_detection(const Image& image, const std::array<float, 3>& mean,
                                const std::array<float, 3>& std);

} // namespace vorx
