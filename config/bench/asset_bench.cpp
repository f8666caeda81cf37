// What serving one embedded asset costs, next to a plain Brotli decode of
// the same entry: the difference is the path rules, the lookup and the
// content-type decision.
#include "vellmoor/assets/asset_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vellmoor::assets;

namespace {

struct Sample {
    std::string label;
    std::string request_path;
    std::string key;
};

// The splash page, the fleet page, and the largest entry in the table.
std::vector<Sample> samples()
{
    const auto& table = embedded_assets();
    std::vector<Sample> picked;
    auto add = [&](std::string label, std::string request_path, std::string key) {
        if (table.contains(key))
            picked.push_back({ std::move(label), std::move(request_path), std::move(key) });
    };
    add("splash", "/splash.html", "/splash.html");
    add("fleet-page", "/", "/index.html");
    add("route-fallback", "/networking", "/networking/index.html");
    const AssetEntry* largest = nullptr;
    for (const auto& entry : table.entries())
        if (!largest || entry.size > largest->size)
            largest = &entry;
    if (largest)
        add("largest", std::string(largest->key), std::string(largest->key));
    return picked;
}

void serve(benchmark::State& state, const Sample& sample)
{
    const auto& table = embedded_assets();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto asset = serve_asset(table, sample.request_path);
        bytes = asset->body.size();
        benchmark::DoNotOptimize(asset);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.SetLabel(sample.key);
}

void decode_only(benchmark::State& state, const Sample& sample)
{
    auto found = embedded_assets().find(sample.key);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = brotli_decompress(found->compressed);
        bytes = body->size();
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.SetLabel(sample.key);
}

}

int main(int argc, char** argv)
{
    for (const auto& sample : samples()) {
        benchmark::RegisterBenchmark(("serve_asset/" + sample.label).c_str(), serve, sample);
        benchmark::RegisterBenchmark(("brotli_decode/" + sample.label).c_str(), decode_only, sample);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
