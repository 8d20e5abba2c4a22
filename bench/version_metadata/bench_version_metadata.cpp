// Reads a real version document (1.21.4, about 75 KB) with the file reader, as the base
// installer does for each version of a hierarchy, and writes it back as the loader installers do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/version_metadata.hpp"
#include "base/version_writer.hpp"

namespace {

// Times parsing one version document from disk into the library's typed form, and writing that
// form out again. The writing benchmark parses its input once, outside the timed loop. Errors go
// through SkipWithError, so one benchmark can fail while the other still reports.
const char* const kDocument = QLS_SOURCE_DIR "/tests/data/mojang/versions/1.21.4.json";

void BM_ReadVersionFile(benchmark::State& state) {
    int fd = ::open(kDocument, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the document");
        return;
    }
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        auto doc = qls::base::deserialize_version_metadata_file(fd);
        if (!doc) {
            state.SkipWithError(doc.error().text().c_str());
            // Leaves the loop instead of returning, so the descriptor is still closed below.
            break;
        }
        benchmark::DoNotOptimize(doc->libraries.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(kDocument)));
    ::close(fd);
}
BENCHMARK(BM_ReadVersionFile)->Unit(benchmark::kMicrosecond);

void BM_WriteVersionFile(benchmark::State& state) {
    int fd = ::open(kDocument, O_RDONLY | O_CLOEXEC);
    auto doc = qls::base::deserialize_version_metadata_file(fd);
    ::close(fd);
    if (!doc) {
        state.SkipWithError("cannot read the document");
        return;
    }
    // The process id in the folder name keeps two benchmarks running at the same time from writing
    // to the same file.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qls-bench-" + std::to_string(::getpid())) / "1.21.4.json";
    for (auto _ : state) {
        // From the second iteration on, the target already exists, so mostly the replacing of a
        // file is measured.
        if (!qls::base::write_version_metadata(out, *doc)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    // Removes the folder as well as the file, and is also reached after a failed write.
    std::filesystem::remove_all(out.parent_path());
}
BENCHMARK(BM_WriteVersionFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
