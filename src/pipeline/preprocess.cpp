// Side limits, padding and box restoration of the per-image pass.
#include "pipeline/preprocess.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "common/numeric.hpp"
#include "image/ops.hpp"

namespace vorx {
namespace {

constexpr const char* kNonPositiveSide = "resize_w or resize_h is less than or equal to 0";

// One scaling step: the page resized to network sizes of its sides times `r`. The step's
// ratios (old side / new side) multiply into `ratio_w` and `ratio_h`.
Result<Image, OcrError> scale_page(Image page, float r, float& ratio_w, float& ratio_h) {
    const auto w = static_cast<int32_t>(page.width);
    const auto h = static_cast<int32_t>(page.height);
    // Each scaled side goes through network_size, and a result of 0 or less fails the step before
    // any resize.
    const int32_t new_h = network_size(static_cast<float>(h) * r);
    const int32_t new_w = network_size(static_cast<float>(w) * r);
    if (new_w <= 0 || new_h <= 0) return Err(OcrError::preprocess(kNonPositiveSide));
    // The budget is checked with the page's own pixel size before the resize allocates.
    if (!fits_image_budget(uint64_t(new_w), uint64_t(new_h), pixel_bytes(page.format)))
        return Err(OcrError::preprocess("resize_w x resize_h = " + std::to_string(new_w) + "x" +
                                        std::to_string(new_h) + " exceeds the 512 MiB image budget"));
    // The ratios are old side over new side, so they map resized coordinates back to the original
    // page. For example, a width of 2000 resized to 960 gives a ratio of about 2.083, and the
    // ratios of both steps multiply together.
    ratio_w *= static_cast<float>(w) / static_cast<float>(new_w);
    ratio_h *= static_cast<float>(h) / static_cast<float>(new_h);
    return resize_triangle(page, uint32_t(new_w), uint32_t(new_h));
}

} // namespace

Result<Image, OcrError> limit_image_sides(Image page, float max_side_len, float min_side_len,
                                          TransformMap& transforms) {
    float ratio_w = 1.0f;
    float ratio_h = 1.0f;
    {
        const auto w = static_cast<int32_t>(page.width);
        const auto h = static_cast<int32_t>(page.height);
        // The page shrinks first, only when its longer side exceeds max_side_len; r is the limit
        // over that side. For example, 3000 x 1000 with a limit of 2000 gives r = 0.667.
        if (max_side_len < static_cast<float>(std::max(w, h))) {
            const float r = h > w ? max_side_len / static_cast<float>(h) : max_side_len / static_cast<float>(w);
            VORX_TRY_ASSIGN(page, scale_page(std::move(page), r, ratio_w, ratio_h));
        }
    }
    {
        const auto w = static_cast<int32_t>(page.width);
        const auto h = static_cast<int32_t>(page.height);
        // The shorter side is tested after the first step has run, so a page can shrink and then
        // grow in one call.
        if (min_side_len > static_cast<float>(std::min(w, h))) {
            // On a square page the width is used, which is the same value.
            const float r = w <= h ? min_side_len / static_cast<float>(w) : min_side_len / static_cast<float>(h);
            VORX_TRY_ASSIGN(page, scale_page(std::move(page), r, ratio_w, ratio_h));
        }
    }
    // The key is recorded even when neither step ran (both ratios 1), so restoration always finds
    // it.
    transforms["preprocess"] = {{"ratio_h", ratio_h}, {"ratio_w", ratio_w}};
    return page;
}

Result<Image, OcrError> pad_image(Image page, float min_height, float width_height_ratio,
                                  TransformMap& transforms) {
    const auto w = static_cast<int32_t>(page.width);
    const auto h = static_cast<int32_t>(page.height);
    // The ratio test is off only when width_height_ratio lies within float epsilon of -1.
    const bool ratio_test = !(std::fabs(1.0f + width_height_ratio) < 1.1920929e-7f);
    const bool padded = static_cast<float>(h) <= min_height ||
                        (ratio_test && static_cast<float>(w) / static_cast<float>(h) > width_height_ratio);
    if (!padded) {
        transforms["padding_1"] = {{"left", 0.0f}, {"top", 0.0f}};
        return page;
    }
    // In 64 bits: a huge minimum height or a tiny ratio makes T reach the i32 limit.
    const int64_t target = std::max(to_i32(static_cast<float>(w) / width_height_ratio), to_i32(min_height));
    // For example, h = 20 and a target of 50 give top = |100 - 20| / 2 = 40 and a new height of
    // 100, with the page centred vertically.
    const int64_t top = std::llabs(2 * target - h) / 2;
    const int64_t new_h = h + 2 * top;
    // The 64-bit height is checked against the u32 range and the budget of 3 bytes per RGB pixel
    // before the canvas is allocated.
    if (new_h > std::numeric_limits<uint32_t>::max() || !fits_image_budget(page.width, uint64_t(new_h), 3))
        return Err(OcrError::preprocess("padded height " + std::to_string(new_h) + " for width " +
                                        std::to_string(w) + " exceeds the 512 MiB image budget"));
    Image canvas = new_rgb8(page.width, static_cast<uint32_t>(new_h));
    // Converting to RGB gives the page and the canvas the same row layout, which the single block
    // copy needs.
    const Image rgb = page.format == PixelFormat::Rgb8 ? std::move(page) : to_rgb8(page);
    // Columns are unchanged, so the page's rows are one block starting at row `top`.
    if (!rgb.data.empty())
        std::memcpy(canvas.data.data() + static_cast<size_t>(top) * canvas.row_bytes(), rgb.data.data(),
                    rgb.row_bytes() * rgb.height);
    // Left stays 0 because padding adds rows only, never columns.
    transforms["padding_1"] = {{"left", 0.0f}, {"top", static_cast<float>(top)}};
    return canvas;
}

namespace {

// A missing parameter yields `fallback`, which leaves the coordinates unchanged (0 offset or ratio
// 1).
float parameter_or(const std::map<std::string, float>& params, const char* name, float fallback) {
    const auto it = params.find(name);
    return it == params.end() ? fallback : it->second;
}

} // namespace

void restore_boxes(std::vector<Box>& boxes, const TransformMap& transforms, uint32_t image_height,
                   uint32_t image_width) {
    // Ascending key order ("padding_1" before "preprocess") undoes the steps last one first.
    for (const auto& [step, params] : transforms) {
        // Steps are matched by substring, so any key containing "padding" or "preprocess" is
        // undone; keys matching neither are ignored.
        if (step.find("padding") != std::string::npos) {
            const float left = parameter_or(params, "left", 0.0f);
            const float top = parameter_or(params, "top", 0.0f);
            for (Box& box : boxes)
                for (Point& p : box) {
                    // Removing the padding offset first puts points in the limited page's
                    // coordinates, which the ratios then scale.
                    p.x -= left;
                    p.y -= top;
                }
        } else if (step.find("preprocess") != std::string::npos) {
            const float ratio_w = parameter_or(params, "ratio_w", 1.0f);
            const float ratio_h = parameter_or(params, "ratio_h", 1.0f);
            for (Box& box : boxes)
                for (Point& p : box) {
                    // For example, a ratio of 2.0833 turns x = 480 into x = 1000.
                    p.x *= ratio_w;
                    p.y *= ratio_h;
                }
        }
    }
    const auto width = static_cast<float>(image_width);
    const auto height = static_cast<float>(image_height);
    // The comparisons are false for NaN, which therefore stays NaN.
    const auto clamp = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
    for (Box& box : boxes)
        for (Point& p : box) {
            // The upper bound is inclusive, so a point may land exactly on the page's width or
            // height.
            p.x = clamp(p.x, width);
            p.y = clamp(p.y, height);
        }
}

} // namespace vorx
