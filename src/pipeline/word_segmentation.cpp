// Splitting a decoded line into words with the model step of every character.
#include "pipeline/word_segmentation.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/debug_quote.hpp"

namespace vorx {

// The match list is the Unicode White_Space set, so CJK ideographic space and no-break spaces also
// end a word.
bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

WordClass word_class_of(uint32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF ? WordClass::Cjk : WordClass::Other;
}

void for_each_char(std::string_view text,
                   const std::function<void(size_t, uint32_t, std::string_view)>& visit) {
    size_t position = 0;
    // position counts characters, not bytes, so it lines up with kept_steps and confidences: in
    // "aé b" the é takes two bytes yet is position 1, and b is position 3.
    for (size_t at = 0; at < text.size(); ++position) {
        size_t length = 0;
        const long decoded = decode_utf8(text, at, length);
        const uint32_t code_point = decoded < 0 ? 0xFFFD : static_cast<uint32_t>(decoded);
        visit(position, code_point, text.substr(at, length));
        at += length;
    }
}

namespace {

// Collects the word being built; end_word moves it into the three parallel vectors of out
// together, so words, word_columns and word_classes grow in step.
struct WordBuilder {
    WordSegmentation& out;
    std::vector<std::string> chars;
    std::vector<uint32_t> columns;
    WordClass word_class = WordClass::Other;

    void end_word() {
        if (chars.empty()) return;
        out.words.push_back(std::move(chars));
        out.word_columns.push_back(std::move(columns));
        out.word_classes.push_back(word_class);
        // The moved-from vectors are cleared so the next word starts empty, whatever state the
        // move left them in.
        chars.clear();
        columns.clear();
    }
};

} // namespace

WordSegmentation segment_words(std::string_view text, std::span<const uint32_t> kept_steps,
                               std::span<const float> confidences, size_t step_count,
                               std::optional<float> crop_ratio, float max_ratio) {
    WordSegmentation out;
    // With no kept steps the result has no words, even for non-empty text; char_scores and
    // column_count are still filled in below.
    if (!kept_steps.empty()) {
        WordBuilder word{out, {}, {}, WordClass::Other};
        for_each_char(text, [&](size_t i, uint32_t code_point, std::string_view bytes) {
            // White space closes the word and is dropped, but it has used up its position, so the
            // next character still reads its own step.
            if (is_white_space(code_point)) {
                word.end_word();
                return;
            }
            const WordClass char_class = word_class_of(code_point);
            // A character past the end of kept_steps still joins the current word but adds no
            // column, so a word can have fewer columns than characters.
            const bool has_step = i < kept_steps.size();
            if (!word.chars.empty()) {
                // More than 5 steps between this character and the one before splits the word:
                // steps 10 then 16 split, 10 then 15 do not. A character with no step never causes
                // a gap.
                const bool gap = i >= 1 && has_step && kept_steps[i] - kept_steps[i - 1] > 5;
                if (char_class != word.word_class || gap) word.end_word();
            }
            if (word.chars.empty()) word.word_class = char_class;
            word.chars.emplace_back(bytes);
            if (has_step) word.columns.push_back(kept_steps[i]);
        });
        word.end_word();
    }

    out.char_scores.assign(confidences.begin(), confidences.end());
    // column_count is set only with a crop, a positive max_ratio and a non-zero step_count: 80
    // steps, ratio 2.5 and max 5 give 40.
    if (crop_ratio && max_ratio > 0.0f && step_count > 0) {
        out.column_count = static_cast<float>(step_count) * *crop_ratio / max_ratio;
    }
    return out;
}

} // namespace vorx
