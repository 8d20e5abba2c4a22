// Streams every entry of a 30 MB deflate jar (written at start-up, not committed) through entry
// readers in 8 KiB reads, as the natives and installer steps do.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/zip/zip_builder.hpp"
#include "zip/archive.hpp"

namespace {

using qls::zip::testing::BuildEntry;

// Class-file-like entries: runs of identifiers and constants, some noise; deflates about 3:1.
std::string entry_data(std::mt19937& rng, std::size_t size) {
    static const char* words[] = {"java/lang/Object", "net/minecraft/client", "getValue", "<init>",
                                  "Ljava/lang/String;", "render", "tick", "LineNumberTable", "Code",
                                  "StackMapTable", "com/mojang/blaze3d", "()V", "(I)Z"};
    std::string s;
    // The loop stops once `size` is reached, so the last word, at most 20 characters, overshoots
    // by at most 19. The 32 spare bytes cover that without another allocation.
    s.reserve(size + 32);
    while (s.size() < size) {
        // About one draw in four adds six random bytes, which hardly compress; the others add a
        // repeated word, which does.
        if (rng() % 4 == 0) {
            for (int i = 0; i < 6; ++i) s += static_cast<char>(rng());
        } else {
            s += words[rng() % (sizeof words / sizeof *words)];
        }
    }
    s.resize(size);
    return s;
}

// Owns the temporary jar: the constructor writes it and the destructor deletes it. `bytes` is the
// size of the file and `uncompressed` the sum of the entries' contents, so the two rates can be
// given separately.
struct Jar {
    std::string path;
    std::size_t bytes = 0;
    std::uint64_t uncompressed = 0;
    Jar() {
        // A fixed seed, so each execution streams the same contents.
        std::mt19937 rng(30);
        std::vector<BuildEntry> entries;
        std::size_t compressed = 0;
        // The limit is on compressed bytes, so the number of entries follows from the data. The
        // entry that crosses 30 000 000 is still added, and the zip headers come on top.
        for (int i = 0; compressed < 30u * 1000 * 1000; ++i) {
            BuildEntry e;
            e.name = "net/minecraft/c" + std::to_string(i) + ".class";
            e.data = entry_data(rng, 2000 + rng() % 120000);
            e.compressed = qls::zip::testing::deflate_raw(e.data);
            compressed += e.compressed->size();
            uncompressed += e.data.size();
            entries.push_back(std::move(e));
        }
        const auto zip = qls::zip::testing::build_zip(entries);
        char tmpl[] = "/tmp/qls_bench_XXXXXX.jar";
        // The 4 is the length of ".jar", which follows the X characters and is kept. The call
        // creates an empty file to claim the name, and write_file then fills it by path.
        const int fd = ::mkstemps(tmpl, 4);
        ::close(fd);
        path = tmpl;
        qls::zip::testing::write_file(path, zip.bytes);
        bytes = zip.bytes.size();
    }
    ~Jar() { ::unlink(path.c_str()); }
};

void BM_StreamDeflateJar(benchmark::State& state) {
    // Being static, the jar is built on the first call only, though the library may call this
    // function several times to settle the iteration count. It is built before the timed loop and
    // deleted when the process exits.
    static const Jar jar;
    std::vector<char> buf(8192);
    for (auto _ : state) {
        // Opening is inside the loop, so reading the archive's directory is part of the measured
        // time.
        auto archive = qls::zip::Archive::open(jar.path);
        if (!archive) {
            state.SkipWithError(archive.error().text().c_str());
            return;
        }
        for (const auto& entry : archive->entries()) {
            auto reader = archive->open_entry(entry);
            if (!reader) {
                state.SkipWithError(reader.error().text().c_str());
                return;
            }
            for (;;) {
                auto got = reader->read(buf.data(), buf.size());
                if (!got) {
                    state.SkipWithError(got.error().text().c_str());
                    return;
                }
                // A read of zero bytes marks the end of the entry; shorter reads before that are
                // normal and simply lead to another one.
                if (*got == 0) break;
                benchmark::DoNotOptimize(buf.data());
            }
        }
    }
    // Throughput counts the jar's bytes; the decompressed rate is the extra counter.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * jar.bytes));
    state.counters["jar_MB"] = static_cast<double>(jar.bytes) / 1e6;
    // The value is for one pass. The flag multiplies it by the iterations and divides by the
    // elapsed time, so 90 MB in each of 10 passes over 3 s shows as 300.
    state.counters["inflated_MB/s"] = benchmark::Counter(static_cast<double>(jar.uncompressed) / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamDeflateJar)->Unit(benchmark::kMillisecond);

// The committed archive of each method, every entry read whole; rate in decompressed bytes.
void BM_StreamCommitted(benchmark::State& state, const char* file) {
    const std::string path = std::string(QLS_SOURCE_DIR) + "/tests/zip/data/" + file;
    std::vector<char> buf(8192);
    // Adds up the bytes of all iterations, so it is reported below without a factor for their
    // number, unlike the jar benchmark.
    std::int64_t total = 0;
    for (auto _ : state) {
        auto archive = qls::zip::Archive::open(path);
        if (!archive) {
            state.SkipWithError(archive.error().text().c_str());
            return;
        }
        for (const auto& entry : archive->entries()) {
            auto reader = archive->open_entry(entry);
            for (;;) {
                // Without a reader the result is 0, which ends the loop at once, so such an entry
                // adds nothing to the total.
                auto got = reader ? reader->read(buf.data(), buf.size()) : qls::expected<std::size_t, qls::zip::ZipError>(0);
                if (!got) {
                    state.SkipWithError(got.error().text().c_str());
                    return;
                }
                if (*got == 0) break;
                total += static_cast<std::int64_t>(*got);
            }
        }
    }
    state.SetBytesProcessed(total);
}
// The second argument becomes part of the benchmark's name and the third is passed on as `file`,
// so another method needs only one more line and its archive in the data folder.
BENCHMARK_CAPTURE(BM_StreamCommitted, deflate64, "7zz_deflate64.zip");
BENCHMARK_CAPTURE(BM_StreamCommitted, bzip2, "7zz_bzip2.zip");
BENCHMARK_CAPTURE(BM_StreamCommitted, lzma, "7zz_lzma.zip");
BENCHMARK_CAPTURE(BM_StreamCommitted, xz, "7zz_xz.zip");
BENCHMARK_CAPTURE(BM_StreamCommitted, ppmd, "7zz_ppmd.zip");
BENCHMARK_CAPTURE(BM_StreamCommitted, zstd, "script_zstd.zip");

}  // namespace

BENCHMARK_MAIN();
