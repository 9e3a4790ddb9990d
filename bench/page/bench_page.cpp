// Whole-page times inside one process, as a warm daemon meets them: the engine is built once,
// then every image is recognised in turn (each page brings det a new input size and rec new
// batch widths). Prints the engine's load time, the first request, and per later request the
// median and the total of each stage: decode, the pass's own work outside the two stages
// (side limits, padding, crops, restoration, filter), det and rec each split into model runs and
// the pipeline's own work around them, and the layout. With --split every model input is run a
// second time, so a model run splits into its steady compute (the repeat) and the setup of a new
// input shape (first run minus repeat); the repeats are left out of every other figure.
// --long-side=N scales every decoded image (triangle filter) so that its longer side is N pixels
// before the pass, for pages larger than the files at hand. The closing digest hashes every
// text, score and box, so two builds can be checked for identical results.
//
//   vorx_bench_page [--rounds=N] [--split] [--long-side=N] [--models=DIR] <image or folder>...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/ops.hpp"
#include "ocr/engine.hpp"
#include "ocr/load_image.hpp"
#include "ocr/recognize_call.hpp"
#include "pipeline/image_pass.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Forwards to the real model and adds up the time of its runs since the last take().
class TimedModel final : public vorx::Model {
public:
    struct Times {
        double first_ms = 0, repeat_ms = 0;
        int runs = 0;
    };

    TimedModel(std::unique_ptr<vorx::Model> inner, bool split) : inner_(std::move(inner)), split_(split) {}

    vorx::Result<vorx::NdArray, vorx::OcrError> run(vorx::NdArray input) override {
        vorx::NdArray again = split_ ? input : vorx::NdArray();
        auto t0 = Clock::now();
        auto out = inner_->run(std::move(input));
        times_.first_ms += ms_since(t0);
        if (split_ && out) {
            t0 = Clock::now();
            auto repeat = inner_->run(std::move(again));
            times_.repeat_ms += ms_since(t0);
            if (!repeat) return repeat;
        }
        ++times_.runs;
        return out;
    }

    Times take() { return std::exchange(times_, Times{}); }

private:
    std::unique_ptr<vorx::Model> inner_;
    bool split_;
    Times times_;
};

// Stage times of one request, in milliseconds.
struct Request {
    double decode, prep, det_model, det_setup, det_own, rec_model, rec_setup, rec_own, layout, total;
    int rec_runs;
};

struct Options {
    int rounds = 1;
    bool split = false;
    uint32_t long_side = 0;
    std::string models = VORX_MODELS_DIR;
    std::vector<std::string> images;
};

bool is_image(const std::filesystem::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".PNG" || ext == ".JPG" || ext == ".JPEG";
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--rounds=")) {
            o.rounds = std::max(1, std::atoi(argv[i] + 9));
        } else if (a == "--split") {
            o.split = true;
        } else if (a.starts_with("--long-side=")) {
            o.long_side = static_cast<uint32_t>(std::max(0, std::atoi(argv[i] + 12)));
        } else if (a.starts_with("--models=")) {
            o.models = std::string(a.substr(9));
        } else if (std::filesystem::is_directory(a)) {
            std::vector<std::string> found;
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file() && is_image(e.path())) found.push_back(e.path().string());
            std::sort(found.begin(), found.end());
            o.images.insert(o.images.end(), found.begin(), found.end());
        } else if (std::filesystem::is_regular_file(a)) {
            o.images.emplace_back(a);
        } else {
            std::fprintf(stderr, "not an image or folder: %s\n", argv[i]);
            return false;
        }
    }
    return !o.images.empty();
}

// FNV-1a over the bytes of the results.
struct Digest {
    uint64_t hash = 14695981039346656037ull;
    void add(const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    }
    void add(const vorx::OcrOutput& out) {
        for (size_t i = 0; i < out.texts.size(); ++i) {
            add(out.texts[i].data(), out.texts[i].size());
            add(&out.scores[i], sizeof(float));
            for (const vorx::Point& p : out.boxes[i]) {
                add(&p.x, sizeof(float));
                add(&p.y, sizeof(float));
            }
        }
    }
};

// The image scaled so that its longer side is `side` (0: unchanged).
vorx::Image scale_long_side(vorx::Image image, uint32_t side) {
    const uint32_t longer = std::max(image.width, image.height);
    if (side == 0 || longer == 0 || longer == side) return image;
    const double f = static_cast<double>(side) / longer;
    const auto w = std::max<uint32_t>(1, static_cast<uint32_t>(image.width * f + 0.5));
    const auto h = std::max<uint32_t>(1, static_cast<uint32_t>(image.height * f + 0.5));
    return vorx::resize_triangle(image, w, h);
}

// One recognise call by its steps (the steps of OcrEngine::recognize), timed.
bool run_request(vorx::OcrEngine& engine, TimedModel& det, TimedModel& rec, const std::string& path,
                 uint32_t long_side, Request& r, Digest& digest) {
    const vorx::OcrOptions options;
    const auto t0 = Clock::now();
    auto image = vorx::load_image(vorx::ImageSource::from_path(path));
    r.decode = ms_since(t0);
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.error().to_string().c_str());
        return false;
    }
    if (long_side != 0) *image = scale_long_side(std::move(*image), long_side);
    const auto t1 = Clock::now();
    auto output = vorx::process_image(engine, *image, options);
    const double pass = ms_since(t1);
    if (!output) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), output.error().to_string().c_str());
        return false;
    }
    const auto t2 = Clock::now();
    const vorx::OcrResponse response = vorx::lay_out(*output, options);
    r.layout = ms_since(t2);
    digest.add(*output);
    const TimedModel::Times d = det.take();
    const TimedModel::Times c = rec.take();
    // det_seconds and rec_seconds include the repeats of --split; the pass total does too.
    const double det_ms = output->boxes.empty() && output->det_seconds == 0 ? d.first_ms + d.repeat_ms
                                                                            : output->det_seconds * 1e3;
    const double rec_ms = output->rec_seconds * 1e3;
    r.prep = pass - det_ms - rec_ms;
    r.det_model = d.repeat_ms > 0 ? d.repeat_ms : d.first_ms;
    r.det_setup = d.repeat_ms > 0 ? d.first_ms - d.repeat_ms : 0;
    r.det_own = det_ms - d.first_ms - d.repeat_ms;
    r.rec_model = c.repeat_ms > 0 ? c.repeat_ms : c.first_ms;
    r.rec_setup = c.repeat_ms > 0 ? c.first_ms - c.repeat_ms : 0;
    r.rec_own = rec_ms - c.first_ms - c.repeat_ms;
    r.rec_runs = c.runs;
    r.total = r.decode + r.prep + r.det_model + r.det_setup + r.det_own + r.rec_model + r.rec_setup + r.rec_own +
              r.layout;
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void print_table(const std::vector<Request>& requests, bool split) {
    struct Column {
        const char* name;
        double Request::*field;
        bool split_only;
    };
    const Column columns[] = {
        {"decode", &Request::decode, false},       {"prep+crops", &Request::prep, false},
        {"det model", &Request::det_model, false}, {"det setup", &Request::det_setup, true},
        {"det own", &Request::det_own, false},     {"rec model", &Request::rec_model, false},
        {"rec setup", &Request::rec_setup, true},  {"rec own", &Request::rec_own, false},
        {"layout", &Request::layout, false},       {"total", &Request::total, false},
    };
    double all = 0;
    for (const Request& r : requests) all += r.total;
    std::printf("%-12s %10s %10s %7s\n", "stage", "median ms", "total ms", "share");
    for (const Column& c : columns) {
        if (c.split_only && !split) continue;
        std::vector<double> v;
        double sum = 0;
        for (const Request& r : requests) {
            v.push_back(r.*c.field);
            sum += r.*c.field;
        }
        std::printf("%-12s %10.1f %10.1f %6.1f%%\n", c.name, median(v), sum, all > 0 ? 100.0 * sum / all : 0.0);
    }
    if (!split) std::printf("(model times include the setup of new input shapes; --split separates it)\n");
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: vorx_bench_page [--rounds=N] [--split] [--long-side=N] [--models=DIR] <image or folder>...\n");
        return 2;
    }
    auto t0 = Clock::now();
    auto created = vorx::OcrEngine::create(vorx::OcrConfig::create(o.models + "/det.mnn", o.models + "/rec.mnn",
                                                                   o.models + "/ppocr_keys_v1.txt"));
    const double load_ms = ms_since(t0);
    if (!created) {
        std::fprintf(stderr, "engine: %s\n", created.error().to_string().c_str());
        return 1;
    }
    vorx::OcrEngine engine = std::move(created).value();
    auto det_owned = std::make_unique<TimedModel>(std::move(engine.det_runner), o.split);
    auto rec_owned = std::make_unique<TimedModel>(std::move(engine.recognizer.runner), o.split);
    TimedModel& det = *det_owned;
    TimedModel& rec = *rec_owned;
    engine.det_runner = std::move(det_owned);
    engine.recognizer.runner = std::move(rec_owned);

    std::printf("images: %zu, rounds: %d, split: %s\n", o.images.size(), o.rounds, o.split ? "yes" : "no");
    std::printf("OcrEngine::create: %.1f ms\n", load_ms);
    std::vector<Request> warm;
    Digest digest;
    bool first = true;
    for (int round = 0; round < o.rounds; ++round) {
        for (const std::string& path : o.images) {
            Request r{};
            if (!run_request(engine, det, rec, path, o.long_side, r, digest)) return 1;
            if (first) {
                std::printf("first request (sessions created): %.1f ms, det model %.1f ms, rec model %.1f ms (%s)\n",
                            r.total, r.det_model + r.det_setup, r.rec_model + r.rec_setup, path.c_str());
                first = false;
                if (o.images.size() * static_cast<size_t>(o.rounds) > 1) continue;
            }
            warm.push_back(r);
        }
    }
    std::printf("warm requests: %zu\n", warm.size());
    print_table(warm, o.split);
    std::printf("result digest: %016llx\n", static_cast<unsigned long long>(digest.hash));
    return 0;
}
