// Cost of one trace item against the least that a file complete after every item needs: open,
// write the same bytes, close. Both run here, in the same process and folder; the ratio of their
// items per second is printed at the end, and a writer below half the baseline fails the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "support/TempAppFolder.h"
#include "trace/Trace.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSource = "CEventSocket::SendData()";
constexpr const char* kText = "Sent 16 bytes to 192.168.1.255:3600 (state 6, handle 412)";
// Files are restarted now and then so that a long run does not measure a growing file.
constexpr long kRestartEvery = 20000;

struct Folder {
    testsupport::TempAppFolder app{"bench"};
    Folder() {
        app.clock = platform::DateTime{2024, 3, 7, 9, 5, 3, 7};
        app.WriteFile("bench.inix", "[TRACE]\r\nLEVEL=6\r\nCOPIES=0\r\nFOLDER=" + app.PathText() + "\r\nFILE=bench\r\n");
    }
};

void BM_WriteTrace(benchmark::State& state) {
    Folder folder;
    Trace::ResetForTests();
    if (!Trace::InitTrace(0, "", "", -1)) {
        state.SkipWithError("trace file not created");
        return;
    }
    long written = 0;
    for (auto _ : state) {
        Trace::WriteTrace(6, kSource, kText);
        if (++written % kRestartEvery == 0) {
            state.PauseTiming();
            Trace::WriteTraceHeader();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(Trace::TraceFileName()));
    Trace::ResetForTests();
}

void BM_OpenWriteCloseBaseline(benchmark::State& state) {
    Folder folder;
    // The same bytes an item adds: its three lines and the footer.
    const std::string item = std::string("\t<item time=\"09:05:03,007\" date=\"2024/03/07\" type=\"6\" source=\"") +
                             kSource + "\" >\r\n\t\t<![CDATA[" + kText + "]]>\r\n\t</item>\r\n</trace>\r\n";
    const std::string path = (folder.app.Path() / "baseline.logx").string();
    long written = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, item.data(), item.size()) != static_cast<ssize_t>(item.size())) {
            state.SkipWithError("baseline write failed");
            if (fd >= 0) ::close(fd);
            return;
        }
        ::close(fd);
        if (++written % kRestartEvery == 0) {
            state.PauseTiming();
            fs::resize_file(path, 0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OpenWriteCloseBaseline)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_WriteTrace)->Repetitions(3)->ReportAggregatesOnly(false);

// Keeps the best items per second of each benchmark while passing everything to the console.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.real_accumulated_time <= 0) continue;
            const double rate = static_cast<double>(run.iterations) / run.real_accumulated_time;
            double& slot = best[run.run_name.function_name];
            if (rate > slot) slot = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto writer = reporter.best.find("BM_WriteTrace");
    const auto baseline = reporter.best.find("BM_OpenWriteCloseBaseline");
    if (writer == reporter.best.end() || baseline == reporter.best.end()) return 0;  // filtered out
    const double ratio = writer->second / baseline->second;
    std::printf("trace writer: %.0f items/s, baseline: %.0f items/s, ratio %.2f (aim >= 0.50)\n", writer->second,
                baseline->second, ratio);
    return ratio >= 0.5 ? 0 : 1;
}
