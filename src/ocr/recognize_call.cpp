// The steps of the recognise call.
#include "ocr/recognize_call.hpp"

#include "ocr/load_image.hpp"
#include "ocr/row_layout.hpp"
#include "ocr/text_layout.hpp"
#include "ocr/validate_options.hpp"
#include "ocr/word_layout.hpp"

namespace vorx {

// Lines is the fallback. An output value outside the enum also breaks out of the switch to
// layout_lines.
OcrResponse lay_out(const OcrOutput& output, const OcrOptions& options) {
    switch (options.output) {
    case OutputKind::Words: return {layout_words(output, options)};
    case OutputKind::Text: return {layout_text(output, options)};
    case OutputKind::Lines: break;
    }
    return {layout_lines(output, options)};
}

// Because of this order, bad options fail before any file is read. A decode failure stops the call
// before the pass touches the engine. The pass's output goes to lay_out only on success.
Result<OcrResponse, OcrError> recognize_with(OcrEngine& engine, const ImageSource& source, const OcrOptions& options,
                                             const ImagePass& pass) {
    VORX_TRY(validate_options(options));
    VORX_TRY_ASSIGN(const Image image, load_image(source));
    VORX_TRY_ASSIGN(const OcrOutput output, pass(engine, image, options));
    return lay_out(output, options);
}

} // namespace vorx
