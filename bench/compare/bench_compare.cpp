// The vorx side of the side-by-side comparison with onnxruntime: times one model at one input
// shape and thread count exactly as the onnxruntime peer does (same fixed-seed inputs, 3
// warm-up runs, a timed run being the run plus the copy of the output to the caller's memory)
// and prints one line in the peer's format:
//   vorx <model> <shape> threads=<n> median_ms=<x> min_ms=<y>
// Usage: vorx_bench_compare <det|rec|cls> <NxCxHxW> <threads> <runs> [models folder]
#include <MNN/Interpreter.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWarmUp = 3;
constexpr uint32_t kSeed = 20240917;

// mulberry32, the peer's generator, so both engines read the same numbers.
class Mulberry32 {
public:
    explicit Mulberry32(uint32_t seed) : a_(seed) {}
    double next() {
        a_ += 0x6d2b79f5u;
        uint32_t t = a_;
        t = (t ^ (t >> 15)) * (t | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
    }

private:
    uint32_t a_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

bool parse_shape(const std::string& text, std::vector<int>* dims) {
    size_t at = 0;
    while (true) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str() + at, &end, 10);
        if (end == text.c_str() + at || v <= 0 || v > 100000) return false;
        dims->push_back(static_cast<int>(v));
        at = static_cast<size_t>(end - text.c_str());
        if (at == text.size()) return dims->size() == 4;
        if (text[at] != 'x') return false;
        ++at;
    }
}

int usage() {
    std::fprintf(stderr, "usage: vorx_bench_compare <det|rec|cls> <NxCxHxW> <threads> <runs> [models folder]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) return usage();
    const std::string model = argv[1];
    const std::string shape = argv[2];
    std::vector<int> dims;
    const int threads = std::atoi(argv[3]);
    const int runs = std::atoi(argv[4]);
    if ((model != "det" && model != "rec" && model != "cls") || !parse_shape(shape, &dims) || threads < 1 ||
        runs < 1) {
        return usage();
    }
    const std::string dir = argc > 5 ? argv[5] : VORX_MODELS_DIR;

    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(
        MNN::Interpreter::createFromFile((dir + "/" + model + ".mnn").c_str()), MNN::Interpreter::destroy);
    if (!net) return 1;
    MNN::ScheduleConfig config;
    config.numThread = threads;
    MNN::Session* session = net->createSession(config);
    if (session == nullptr) return 1;
    MNN::Tensor* input = net->getSessionInput(session, nullptr);
    net->resizeTensor(input, dims);
    net->resizeSession(session);
    if (input->host<float>() == nullptr) return 1;

    // det and rec inputs are normalised to [-1, 1), the classifier's to [0, 1).
    Mulberry32 random(kSeed);
    float* x = input->host<float>();
    for (int i = 0; i < input->elementSize(); ++i) {
        const double u = random.next();
        x[i] = static_cast<float>(model == "cls" ? u : u * 2 - 1);
    }
    MNN::Tensor* output = net->getSessionOutput(session, nullptr);
    std::unique_ptr<MNN::Tensor, void (*)(MNN::Tensor*)> host(nullptr, MNN::Tensor::destroy);

    std::vector<double> ms;
    for (int r = 0; r < kWarmUp + runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        if (net->runSession(session) != MNN::NO_ERROR) return 1;
        if (!host) host.reset(MNN::Tensor::create(output->shape(), output->getType(), nullptr, MNN::Tensor::CAFFE));
        if (!host || !output->copyToHostTensor(host.get())) return 1;
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (r >= kWarmUp) ms.push_back(t);
    }
    std::printf("vorx %s %s threads=%d median_ms=%.2f min_ms=%.2f\n", model.c_str(), shape.c_str(), threads,
                median(ms), *std::min_element(ms.begin(), ms.end()));
    return 0;
}
