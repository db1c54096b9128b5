// Runs the registered benchmarks on a booted machine and prints, after the
// usual table, the throughput of each Orbex routine as a ratio of its peer's
// (above 1: Orbex is faster).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace orbex::bench {

struct Ratio {
    std::string orbex;  // benchmark names
    std::string peer;
    double goal;        // the ratio aimed for; 0: none (the pair is shown, not judged)
    std::string note = {};  // printed after the ratio
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            const auto items = run.counters.find("items_per_second");
            const std::string name = run.run_name.str();
            if (items == run.counters.end() || (!median && medians_.count(name))) continue;
            rates_[name] = items->second.value;
            if (median) medians_.insert(name);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %-30s %10s %10s %7s %6s\n", "Orbex", "peer", "Orbex M/s", "peer M/s",
                    "ratio", "goal");
        for (const Ratio& r : ratios_) {
            const auto a = rates_.find(r.orbex), b = rates_.find(r.peer);
            if (a == rates_.end() || b == rates_.end()) continue;  // filtered out or peer missing
            const double ratio = a->second / b->second;
            std::printf("%-44s %-30s %10.0f %10.0f %7.2f %6.2f%s%s%s\n", r.orbex.c_str(), r.peer.c_str(),
                        a->second / 1e6, b->second / 1e6, ratio, r.goal, ratio < r.goal ? "  below" : "",
                        r.note.empty() ? "" : "  ", r.note.c_str());
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> rates_;
    std::set<std::string> medians_;
};

// Boots a headless machine, runs what the command line selects, and reports.
inline int RunWithRatios(int argc, char** argv, void (*setUp)(), std::vector<Ratio> ratios,
                         std::vector<Ratio> (*moreRatios)() = nullptr) {
    machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.captureConsole = true;
    // ORBEX_WIDE=off measures the 128-bit forms where the host has wider ones.
    if (const char* wide = std::getenv("ORBEX_WIDE")) config.wide = wide;
    machine::Boot(config);
    setUp();
    // Ratios that need what the set-up made (the inputs, their sizes).
    if (moreRatios) {
        for (Ratio& r : moreRatios()) ratios.push_back(std::move(r));
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    machine::Shutdown();
    return 0;
}

}  // namespace orbex::bench
