// Where a model run spends its time: plans one input shape through the runtime's own planner,
// times every step over many runs and prints the total per op type and the slowest steps, plus
// the cost of planning the shape and of the first run after it.
// Usage: vorx_profile_ops <model.mnn> <N>x<C>x<H>x<W> [threads=1] [runs=20] [top=25]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/aligned_buffer.hpp"
#include "exec/planner.hpp"
#include "exec/thread_team.hpp"
#include "graph/model.hpp"
#include "ops/registry.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vorx::rt;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Returns the upper middle element for an even count and 0 when the vector is empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Splits on 'x' and reads each piece with atoi, so "6x3x48x320" gives {6,3,48,320}. A piece that
// is not a number becomes 0, a trailing 'x' adds a 0, and the count of dims is not checked.
std::vector<int32_t> parse_dims(const std::string& text) {
    std::vector<int32_t> dims;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t x = text.find('x', at);
        dims.push_back(std::atoi(text.substr(at, x - at).c_str()));
        if (x == std::string::npos) break;
        at = x + 1;
    }
    return dims;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <model.mnn> <NxCxHxW> [threads=1] [runs=20] [top=25]\n", argv[0]);
        return 2;
    }
    const Dims dims = parse_dims(argv[2]);
    // The thread count is only clamped later by clamp_threads. The runs count is at least 1, and
    // top caps the list of slowest steps.
    const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 20;
    const size_t top = argc > 5 ? static_cast<size_t>(std::atoi(argv[5])) : 25;

    // A file that cannot be opened yields an empty byte vector.
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto model = load_model(bytes);
    if (!model) {
        std::fprintf(stderr, "%s\n", model.error().message.c_str());
        return 1;
    }
    const Model& m = **model;
    std::vector<int32_t> outputs;
    // Each output name maps to its index in tensor_names. A name that is not found gives
    // tensor_names.size().
    for (const std::string& name : m.output_names) {
        outputs.push_back(static_cast<int32_t>(std::find(m.tensor_names.begin(), m.tensor_names.end(), name) -
                                               m.tensor_names.begin()));
    }
    // The thread team is chosen before the session graph and the plan are built, and graph_ms
    // covers only make_session_graph.
    use_thread_team(clamp_threads(threads));
    auto t0 = Clock::now();
    auto graph = make_session_graph(m, outputs);
    if (!graph) {
        std::fprintf(stderr, "%s\n", graph.error().message.c_str());
        return 1;
    }
    const double graph_ms = ms_since(t0);

    // Plans the shape (as a resize does) and runs it once; returns the plan.
    AlignedBuffer input, arena;
    // The input, arena and output buffers live outside the lambda, so the plan that reads and
    // writes them stays valid after it returns. The arena is handed to build by move.
    std::vector<AlignedBuffer> out_memory(outputs.size());
    // plan_ms covers shape inference, filling the input, allocating the outputs and building the
    // plan; first_ms covers the single run that follows. Any failure prints its message and ends
    // the process.
    const auto plan_shape = [&](const Dims& shape, double* plan_ms, double* first_ms) {
        const auto start = Clock::now();
        Planner planner(m, *graph);
        const std::vector<Dims> in_dims{shape};
        if (auto s = planner.infer(in_dims); !s) {
            std::fprintf(stderr, "%s\n", s.error().message.c_str());
            std::exit(1);
        }
        input.allocate(static_cast<size_t>(element_count(shape)) * 4);
        auto* x = reinterpret_cast<float*>(input.data());
        // A deterministic fill with values in [-1, 1] in steps of 0.001, the same formula the
        // other runtime benchmarks use.
        for (int64_t i = 0; i < element_count(shape); ++i) x[i] = static_cast<float>((i * 2654435761u) % 2001) / 1000.0f - 1.0f;
        std::vector<void*> ins{input.data()}, outs;
        for (size_t k = 0; k < outputs.size(); ++k) {
            // Each output buffer gets the planner's inferred element count times 4 bytes.
            out_memory[k].allocate(static_cast<size_t>(planner.value(outputs[k]).count()) * 4);
            outs.push_back(out_memory[k].data());
        }
        auto plan = planner.build(ins, outs, std::move(arena), int64_t{1} << 40);
        if (!plan) {
            std::fprintf(stderr, "%s\n", plan.error().message.c_str());
            std::exit(1);
        }
        *plan_ms = ms_since(start);
        const auto run_start = Clock::now();
        (*plan)->run();
        *first_ms = ms_since(run_start);
        return std::move(*plan);
    };

    double plan_ms = 0, first_ms = 0;
    auto plan = plan_shape(dims, &plan_ms, &first_ms);
    std::printf("session graph %.2f ms; plan %.2f ms; first run %.2f ms\n", graph_ms, plan_ms, first_ms);

    // Every step is called directly with its own inputs, outputs and scratch instead of plan->run,
    // so it can be timed alone. A run's total is the time of this whole loop, clock reads
    // included.
    std::vector<std::vector<double>> step_ms(plan->steps.size());
    std::vector<double> total;
    for (int r = 0; r < runs; ++r) {
        const auto run_start = Clock::now();
        for (size_t s = 0; s < plan->steps.size(); ++s) {
            PlannedStep& st = plan->steps[s];
            const auto t = Clock::now();
            st.step->run(StepIo{st.in, st.out, st.scratch});
            step_ms[s].push_back(ms_since(t));
        }
        total.push_back(ms_since(run_start));
    }
    std::map<std::string, std::pair<double, int>> by_type;
    std::vector<std::pair<double, size_t>> order;
    double sum = 0;
    for (size_t s = 0; s < plan->steps.size(); ++s) {
        const double t = median(step_ms[s]);
        const int32_t op = plan->steps[s].op;
        // A step with a negative op is a layout copy with no model op, and all of them are grouped
        // under one label.
        const std::string type = op < 0 ? "(layout copy)" : op_type_name(m.ops[op].type);
        by_type[type].first += t;
        by_type[type].second += 1;
        order.emplace_back(t, s);
        sum += t;
    }
    std::printf("run median %.2f ms over %zu steps (sum of step medians %.2f ms)\n", median(total), plan->steps.size(), sum);
    std::vector<std::pair<double, std::string>> types;
    for (const auto& [name, v] : by_type) types.emplace_back(v.first, name);
    // Reverse iterators sort descending by time, with ties ordered by name descending.
    std::sort(types.rbegin(), types.rend());
    for (const auto& [t, name] : types) {
        // The share is taken of the sum of step medians, not of the run median.
        std::printf("  %-22s %8.2f ms %5.1f %%  (%d steps)\n", name.c_str(), t, 100 * t / sum, by_type[name].second);
    }
    // Steps are ordered slowest first, and among equal times the higher step index comes first.
    std::sort(order.rbegin(), order.rend());
    std::printf("slowest steps:\n");
    for (size_t i = 0; i < std::min(top, order.size()); ++i) {
        const PlannedStep& st = plan->steps[order[i].second];
        const std::string name = st.op < 0 ? "(layout copy)" : m.ops[st.op].name + " " + op_type_name(m.ops[st.op].type);
        std::string shape;
        if (st.op >= 0) {
            // Lists the planned dims of every input value, then those of output 0.
            for (const int32_t t : m.ops[st.op].inputs) shape += dims_text(plan->values[t].dims) + " ";
            shape += "-> " + dims_text(plan->values[m.ops[st.op].outputs[0]].dims);
            // The count of fused post-ops is added only when chain_end for the op is non-negative
            // and its post_ops list is not empty.
            if ((*graph).chain_end[st.op] >= 0 && !(*graph).post_ops[st.op].empty()) {
                shape += " +" + std::to_string((*graph).post_ops[st.op].size()) + " fused";
            }
        }
        std::printf("  %8.3f ms  %s  %s\n", order[i].first, name.c_str(), shape.c_str());
    }
    return 0;
}
