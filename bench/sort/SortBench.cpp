// Sorting and de-duplication of 20,000 server entries against the straightforward forms of the
// same rules, on the same input in the same run:
//  - SortEntries against inserting each entry before the first greater one, scanning from the
//    first (the result must be equal entry for entry, ties included);
//  - keeping the first of answers equal without regard to case (ReplyCollection::Add) against
//    comparing each answer with every kept one.
// The ratios of entries per second are printed at the end; a sort below 50 times its baseline, or
// results that differ, fail the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "discovery/ProtectionManager.h"
#include "discovery/ProtectionManagerTesting.h"
#include "discovery/ReplyCollection.h"
#include "platform/Conversions.h"

namespace {

constexpr int kEntries = 20000;

// Answers as stations send them, in an order of arrival that is no order at all: names of mixed
// case with shared prefixes, so that comparisons run deep into the texts. Every 50th entry ties,
// without regard to case, with an earlier one and goes in without a key, as the local station's
// made-up entry may.
struct Input {
    std::vector<std::string> arrivals;   // distinct without regard to case, and the ties
    std::vector<std::string> withTwins;  // arrivals, each followed now and then by a case twin
    ReplyCollection replies;
    std::size_t ties = 0;
};

std::string Name(unsigned value) {
    static const char* const kPrefixes[] = {"SRV-", "srv-", "Studio-", "STUDIO-", "Magazzino", "ufficio-"};
    std::string name = kPrefixes[value % 6];
    for (int k = 0; k < 6; ++k) {
        name += static_cast<char>(((value >> k) & 1 ? 'a' : 'A') + (value / (k + 7)) % 26);
    }
    return name;
}

const Input& TheInput() {
    static const Input input = [] {
        Input in;
        unsigned seed = 20240307u;
        while (static_cast<int>(in.arrivals.size()) < kEntries) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned v = seed >> 4;
            const std::string entry = "KPS|SERVER|10." + std::to_string((v >> 16) & 255) + "." +
                                      std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255) +
                                      ":3500|KORVAN|" + Name(v) + "||";
            const bool tie = in.arrivals.size() % 50 == 49;
            if (tie) {
                // An earlier entry in another case, added without a key.
                std::string twin = in.arrivals[in.arrivals.size() / 2];
                std::transform(twin.begin(), twin.end(), twin.begin(), [](char c) {
                    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                });
                in.replies.AddWithoutKey(twin);
                ++in.ties;
                in.arrivals.push_back(twin);
                in.withTwins.push_back(twin);
            } else if (in.replies.Add(entry)) {
                in.arrivals.push_back(entry);
                in.withTwins.push_back(entry);
                if (v % 4 == 0) in.withTwins.push_back(platform::UCase(entry));  // a station heard twice
            }
        }
        return in;
    }();
    return input;
}

// Each entry goes before the first entry greater than it, scanning from the first; at the end
// when none is greater.
std::vector<std::string> InsertionSort(const std::vector<std::string>& entries) {
    std::vector<std::string> sorted;
    for (const std::string& entry : entries) {
        std::size_t position = 0;
        while (position < sorted.size() && platform::CompareText(sorted[position], entry) <= 0) ++position;
        sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(position), entry);
    }
    return sorted;
}

// Each answer is compared with every kept one; the first of equal texts stays.
std::vector<std::string> KeepFirstByScan(const std::vector<std::string>& answers) {
    std::vector<std::string> kept;
    for (const std::string& answer : answers) {
        bool seen = false;
        for (const std::string& k : kept) {
            if (platform::CompareText(k, answer) == 0) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(answer);
    }
    return kept;
}

std::vector<std::string> KeepFirstByCollection(const std::vector<std::string>& answers) {
    ReplyCollection c;
    for (const std::string& answer : answers) c.Add(answer);
    return c.Items();
}

void BM_SortEntries(benchmark::State& state) {
    const Input& in = TheInput();
    for (auto _ : state) benchmark::DoNotOptimize(ProtectionManagerAccess::SortEntries(in.replies));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.arrivals.size()));
}

void BM_InsertionSortBaseline(benchmark::State& state) {
    const Input& in = TheInput();
    for (auto _ : state) benchmark::DoNotOptimize(InsertionSort(in.arrivals));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.arrivals.size()));
}

void BM_KeepFirstAnswer(benchmark::State& state) {
    const Input& in = TheInput();
    for (auto _ : state) benchmark::DoNotOptimize(KeepFirstByCollection(in.withTwins));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.withTwins.size()));
}

void BM_KeepFirstScanBaseline(benchmark::State& state) {
    const Input& in = TheInput();
    for (auto _ : state) benchmark::DoNotOptimize(KeepFirstByScan(in.withTwins));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.withTwins.size()));
}

// The baselines are quadratic: one pass each is seconds already.
BENCHMARK(BM_InsertionSortBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SortEntries)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_KeepFirstScanBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_KeepFirstAnswer)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Keeps the median entries per second of each benchmark while passing everything to the console.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, std::vector<double>> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.real_accumulated_time <= 0) continue;
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end()) rates[run.run_name.function_name].push_back(items->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Median(const std::string& name) {
        auto& v = rates[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Same input, same result, before any timing.
    const Input& in = TheInput();
    const std::vector<std::string> sorted = ProtectionManagerAccess::SortEntries(in.replies);
    if (in.replies.Items() != in.arrivals || sorted != InsertionSort(in.arrivals)) {
        std::fprintf(stderr, "SortEntries and the insertion baseline disagree on %zu entries\n", in.arrivals.size());
        return 1;
    }
    if (KeepFirstByCollection(in.withTwins) != KeepFirstByScan(in.withTwins)) {
        std::fprintf(stderr, "the reply collection and the scan keep different answers\n");
        return 1;
    }
    std::printf("%zu entries (%zu tie without regard to case), %zu answers with repeats: results equal\n",
                in.arrivals.size(), in.ties, in.withTwins.size());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = 0;
    const double sort = reporter.Median("BM_SortEntries"), insertion = reporter.Median("BM_InsertionSortBaseline");
    if (sort > 0 && insertion > 0) {
        std::printf("SortEntries: %.0f entries/s, insertion baseline: %.0f entries/s, ratio %.0f (aim >= 50)\n", sort,
                    insertion, sort / insertion);
        if (sort / insertion < 50) status = 1;
    }
    const double keep = reporter.Median("BM_KeepFirstAnswer"), scan = reporter.Median("BM_KeepFirstScanBaseline");
    if (keep > 0 && scan > 0)
        std::printf("keeping the first answer: %.0f answers/s, scan baseline: %.0f answers/s, ratio %.0f\n", keep, scan,
                    keep / scan);
    return status;
}
