// Median milliseconds of one runSession of det, rec and cls at the pipeline's usual input
// sizes, at 1 and 4 threads: one session per case, planned once, one warm-up run, then
// timed runs. Usage: vorx_bench_runtime [runs, default 15] [models folder].
#include <MNN/Interpreter.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* model;
    std::vector<int> dims;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Median ms per run, or a negative number when the case cannot run.
double time_case(MNN::Interpreter& net, const Case& c, int threads, int runs) {
    MNN::ScheduleConfig config;
    config.numThread = threads;
    MNN::Session* session = net.createSession(config);
    if (session == nullptr) return -1;
    MNN::Tensor* input = net.getSessionInput(session, nullptr);
    net.resizeTensor(input, c.dims);
    net.resizeSession(session);
    if (input->host<float>() == nullptr) return -1;
    const size_t n = static_cast<size_t>(input->elementSize());
    for (size_t i = 0; i < n; ++i) input->host<float>()[i] = static_cast<float>((i * 2654435761u) % 2001) / 1000.0f - 1.0f;
    if (net.runSession(session) != MNN::NO_ERROR) return -1;  // warm-up
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        net.runSession(session);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    net.releaseSession(session);
    return median(ms);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string dir = argc > 2 ? argv[2] : VORX_MODELS_DIR;
    const Case cases[] = {
        {"det.mnn", {1, 3, 736, 736}}, {"det.mnn", {1, 3, 960, 640}}, {"rec.mnn", {1, 3, 48, 320}},
        {"rec.mnn", {6, 3, 48, 320}},  {"cls.mnn", {1, 3, 48, 192}},
    };
    std::printf("%-8s %-16s %12s %12s\n", "model", "input", "1 thread ms", "4 threads ms");
    for (const Case& c : cases) {
        std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(
            MNN::Interpreter::createFromFile((dir + "/" + c.model).c_str()), MNN::Interpreter::destroy);
        if (!net) return 1;
        const double one = time_case(*net, c, 1, runs);
        const double four = time_case(*net, c, 4, runs);
        char shape[64];
        std::snprintf(shape, sizeof shape, "%dx%dx%dx%d", c.dims[0], c.dims[1], c.dims[2], c.dims[3]);
        std::printf("%-8s %-16s %12.1f %12.1f\n", c.model, shape, one, four);
    }
    return 0;
}
