// Batched recognition of the crops of one page.
#include "pipeline/text_recognition.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "common/numeric.hpp"
#include "image/ops.hpp"
#include "pipeline/ctc_decode.hpp"
#include "pipeline/stopwatch.hpp"
#include "pipeline/word_segmentation.hpp"

namespace vorx {

namespace {

int32_t signed_side(uint32_t side) { return static_cast<int32_t>(side); }

struct Batch {
    std::span<const size_t> indices;  // crop indices in batch order
    std::vector<float> ratios;        // per crop its width / height
    float max_ratio = 0.0f;
    int32_t width = 0;                // Wb
};

// The batch's ratios and its width Wb: the largest ratio, never below the reference ratio
// `base`, times the model height `hf`.
Batch plan_batch(std::span<const Image> crops, std::span<const size_t> indices, float hf, float base) {
    Batch batch{indices, {}, base, 0};
    for (size_t index : indices) {
        const Image& crop = crops[index];
        const int32_t h = signed_side(crop.height);
        const float ratio = h == 0 ? 1.0f : static_cast<float>(signed_side(crop.width)) / static_cast<float>(h);
        batch.ratios.push_back(ratio);
        if (ratio > batch.max_ratio) batch.max_ratio = ratio;
    }
    batch.width = to_i32(round_half_away(batch.max_ratio * hf));
    return batch;
}

// Scales one crop to rw x H and writes it, normalised to -1 .. 1 in blue, green, red planes,
// into `planes` (C x H x Wb, zero-filled).
Result<void, OcrError> fill_crop_planes(const Image& crop, int32_t model_height, int32_t batch_width,
                                        std::span<float> planes) {
    const int32_t w = signed_side(crop.width);
    const int32_t h = signed_side(crop.height);
    if (w <= 0 || h <= 0) return Err(OcrError::preprocess("invalid image size"));
    const float hf = static_cast<float>(model_height);
    const int32_t rw = std::min(to_i32(std::ceil(static_cast<float>(w) / static_cast<float>(h) * hf)), batch_width);

    Image scaled = resize_triangle(crop, static_cast<uint32_t>(rw), static_cast<uint32_t>(model_height));
    if (scaled.format != PixelFormat::Rgb8) scaled = to_rgb8(scaled);
    const size_t plane = static_cast<size_t>(model_height) * static_cast<size_t>(batch_width);
    const uint8_t* px = scaled.data.data();
    for (int32_t y = 0; y < model_height; ++y) {
        float* row = planes.data() + static_cast<size_t>(y) * static_cast<size_t>(batch_width);
        for (int32_t x = 0; x < rw; ++x, px += 3) {
            row[x] = 2.0f * (static_cast<float>(px[2]) / 255.0f - 0.5f);
            row[plane + x] = 2.0f * (static_cast<float>(px[1]) / 255.0f - 0.5f);
            row[2 * plane + x] = 2.0f * (static_cast<float>(px[0]) / 255.0f - 0.5f);
        }
    }
    return {};
}

// The batch's model input, N x C x H x Wb: crop p of the batch in slice p, starting at column
// 0 and zero-padded on the right. Preprocess error for an empty crop or a tensor beyond the
// memory budget.
Result<NdArray, OcrError> batch_tensor(std::span<const Image> crops, const Batch& batch, int32_t channels,
                                       int32_t model_height) {
    const size_t count = batch.indices.size();
    // Wb columns of count x H rows, C floats each; the settings check made C and H positive.
    if (batch.width <= 0 || !fits_image_budget(uint64_t(batch.width), uint64_t(model_height) * count,
                                               uint64_t(channels) * sizeof(float))) {
        return Err(OcrError::preprocess("recognition batch of width " + std::to_string(batch.width) +
                                        " exceeds the memory budget"));
    }
    const size_t per_crop =
        static_cast<size_t>(channels) * static_cast<size_t>(model_height) * static_cast<size_t>(batch.width);
    NdArray tensor = NdArray::zeros(
        {count, static_cast<size_t>(channels), static_cast<size_t>(model_height), static_cast<size_t>(batch.width)});
    for (size_t p = 0; p < count; ++p) {
        VORX_TRY(fill_crop_planes(crops[batch.indices[p]], model_height, batch.width,
                                  tensor.data().subspan(p * per_crop, per_crop)));
    }
    return tensor;
}

Result<void, OcrError> check_settings(const TextRecognizer& recognizer) {
    const auto [c, h, w] = recognizer.config.rec_image_shape;
    if (c < 3 || h <= 0 || w <= 0) {
        return Err(OcrError::preprocess("unsupported recognition input shape " + std::to_string(c) + "x" +
                                        std::to_string(h) + "x" + std::to_string(w)));
    }
    if (recognizer.config.batch_size < 1) {
        return Err(OcrError::preprocess("recognition batch size must be at least 1, got " +
                                        std::to_string(recognizer.config.batch_size)));
    }
    if (!recognizer.runner) return Err(OcrError::preprocess("recognizer has no model"));
    return {};
}

} // namespace

std::vector<size_t> sort_crop_indices_by_ratio(std::span<const Image> crops) {
    std::vector<float> ratio(crops.size());
    for (size_t i = 0; i < crops.size(); ++i) {
        const int32_t h = std::max(signed_side(crops[i].height), 1);
        ratio[i] = static_cast<float>(signed_side(crops[i].width)) / static_cast<float>(h);
    }
    std::vector<size_t> order(crops.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // No ratio is NaN (the height is at least 1), so `<` is a strict weak order here.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ratio[a] < ratio[b]; });
    return order;
}

Result<RecognitionOutput, OcrError> recognize(TextRecognizer& recognizer, std::span<const Image> crops,
                                              bool want_words) {
    const Stopwatch clock;
    VORX_TRY(check_settings(recognizer));
    const auto [channels, model_height, model_width] = recognizer.config.rec_image_shape;
    const size_t batch_size = static_cast<size_t>(recognizer.config.batch_size);
    const float hf = static_cast<float>(model_height);
    const float base = static_cast<float>(model_width) / hf;

    RecognitionOutput out;
    out.texts.assign(crops.size(), std::string());
    out.scores.assign(crops.size(), 0.0f);
    out.word_segmentation.assign(crops.size(), std::nullopt);

    const std::vector<size_t> order = sort_crop_indices_by_ratio(crops);
    for (size_t start = 0; start < order.size(); start += batch_size) {
        const size_t count = std::min(batch_size, order.size() - start);
        const Batch batch = plan_batch(crops, std::span(order).subspan(start, count), hf, base);
        VORX_TRY_ASSIGN(NdArray tensor, batch_tensor(crops, batch, channels, model_height));
        VORX_TRY_ASSIGN(const NdArray output, recognizer.runner->run(std::move(tensor)));
        if (output.ndim() != 3) return Err(OcrError::invalid_input_shape());
        const size_t steps = output.dim(1);
        const size_t classes = output.dim(2);
        const size_t row_size = steps * classes;
        const size_t rows = std::min(output.dim(0), count);  // rows past the batch belong to no crop
        for (size_t b = 0; b < rows; ++b) {
            CtcDecoding row = ctc_greedy_decode(output.data().subspan(b * row_size, row_size), steps, classes,
                                                recognizer.dictionary);
            const size_t index = batch.indices[b];
            if (want_words) {
                out.word_segmentation[index] = segment_words(row.text, row.kept_steps, row.confidences, steps,
                                                             batch.ratios[b], batch.max_ratio);
            }
            out.texts[index] = std::move(row.text);
            out.scores[index] = row.score;
        }
    }
    out.seconds = clock.seconds();
    return out;
}

} // namespace vorx
