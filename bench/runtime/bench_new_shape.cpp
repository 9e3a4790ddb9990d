// The cost of a new input shape, as the pipeline meets it: det gets one new page size per page
// and rec a new batch width per batch. One session per model walks through a list of shapes
// (some of them seen before) and, for each, times resizeSession, the first run after it and
// the median of a few more runs. Usage: vorx_bench_new_shape [threads=4] [models folder]
#include <MNN/Interpreter.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void fill(MNN::Tensor* input) {
    float* x = input->host<float>();
    for (int i = 0; i < input->elementSize(); ++i) x[i] = static_cast<float>((i * 2654435761u) % 2001) / 1000.0f - 1.0f;
}

int walk(const std::string& path, const std::vector<std::vector<int>>& shapes, int threads) {
    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(MNN::Interpreter::createFromFile(path.c_str()),
                                                                       MNN::Interpreter::destroy);
    if (!net) return 1;
    MNN::ScheduleConfig config;
    config.numThread = threads;
    auto t0 = Clock::now();
    MNN::Session* session = net->createSession(config);
    if (session == nullptr) return 1;
    std::printf("%s: createSession %.1f ms (%d threads)\n", path.c_str(), ms_since(t0), threads);
    std::printf("  %-16s %10s %12s %12s\n", "input", "resize ms", "1st run ms", "steady ms");
    MNN::Tensor* input = net->getSessionInput(session, nullptr);
    for (const std::vector<int>& dims : shapes) {
        net->resizeTensor(input, dims);
        t0 = Clock::now();
        net->resizeSession(session);
        const double resize = ms_since(t0);
        if (input->host<float>() == nullptr) return 1;
        fill(input);
        t0 = Clock::now();
        if (net->runSession(session) != MNN::NO_ERROR) return 1;
        const double first = ms_since(t0);
        std::vector<double> steady;
        for (int r = 0; r < 5; ++r) {
            t0 = Clock::now();
            net->runSession(session);
            steady.push_back(ms_since(t0));
        }
        std::sort(steady.begin(), steady.end());
        char shape[64];
        std::snprintf(shape, sizeof shape, "%dx%dx%dx%d", dims[0], dims[1], dims[2], dims[3]);
        std::printf("  %-16s %10.1f %12.1f %12.1f\n", shape, resize, first, steady[steady.size() / 2]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const std::string dir = argc > 2 ? argv[2] : VORX_MODELS_DIR;
    const std::vector<std::vector<int>> det = {{1, 3, 736, 736}, {1, 3, 960, 640}, {1, 3, 736, 736},
                                               {1, 3, 704, 960}, {1, 3, 960, 672}, {1, 3, 960, 640}};
    const std::vector<std::vector<int>> rec = {{6, 3, 48, 320}, {6, 3, 48, 480}, {6, 3, 48, 320},
                                               {4, 3, 48, 256}, {6, 3, 48, 352}, {6, 3, 48, 480}};
    return walk(dir + "/det.mnn", det, threads) || walk(dir + "/rec.mnn", rec, threads);
}
