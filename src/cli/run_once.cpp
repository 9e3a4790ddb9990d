// The one-shot run: one image in, rows out.
#include "cli/run.hpp"

#include "cli/std_streams.hpp"
#include "cli/writers.hpp"
#include "common/fatal.hpp"
#include "ocr/engine.hpp"

namespace vorx::cli {

OcrOptions line_options() {
    OcrOptions options;
    options.output = OutputKind::Lines;
    return options;
}

Result<void, MainError> run_once(const Cli& cli) {
    VORX_TRY_ASSIGN(OcrEngine engine, OcrEngine::create(OcrConfig::create(cli.det_model, cli.rec_model, cli.dict)));

    // The optional stages are not wired into this command; say so instead of ignoring them silently.
    if (cli.enable_orient || cli.orient_model || cli.enable_unwarp || cli.unwarp_model)
        report("Warning: CLI optional stages are not configured by this canonical API command.");
    report("Processing image...");

    Result<OcrResponse, OcrError> response = engine.recognize(ImageSource::from_path(*cli.image), line_options());
    if (!response) return Err(response.take_error());
    if (!response->is_lines()) fatal_stop("internal error: entered unreachable code: default OCR output is structured lines");
    report("\xE2\x9C\x93 OCR completed");
    VORX_TRY(write_stdout(render_output(response->lines(), cli.format)));
    return {};
}

} // namespace vorx::cli
