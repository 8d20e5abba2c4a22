// Reads a generated asset-index-shaped document (4 000 objects, about 450 KB compact, 600 KB
// indented) with the file reader into typed records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "json/json.hpp"

namespace {

namespace json = qls::json;

// Builds the JSON text in memory, writes it once to a temporary file and times parsing that file
// into an Index with one Object per path. The Record specializations tie the JSON member names to
// the struct fields for json::from_file. Each iteration rewinds the same descriptor, and a parse
// that fails or yields other than 4000 objects aborts the process.
struct Object {
    std::uint32_t size = 0;
    qls::Sha1 hash{};
};
struct Index {
    bool map_to_resources = false;
    bool is_virtual = false;
    std::unordered_map<std::string, Object> objects;
};

}  // namespace

// The specializations stand outside the unnamed namespace because a template can only be
// specialized in a scope that encloses it.
template <>
struct qls::json::Record<Object> {
    static constexpr std::string_view name = "Object";
    static constexpr auto members =
        std::make_tuple(json::required("size", &Object::size), json::required("hash", &Object::hash));
};
template <>
struct qls::json::Record<Index> {
    static constexpr std::string_view name = "Index";
    // The generated document has only "objects", so the two defaulted members are absent on each
    // parse.
    static constexpr auto members = std::make_tuple(json::defaulted("map_to_resources", &Index::map_to_resources),
                                                    json::defaulted("virtual", &Index::is_virtual),
                                                    json::required("objects", &Index::objects));
};

namespace {

// Compact, or indented by four spaces a level as the vendor publishes its indexes.
std::string generate(bool indented) {
    static const char* hex = "0123456789abcdef";
    const std::string nl1 = indented ? "\n    " : "";
    const std::string nl2 = indented ? "\n        " : "";
    const std::string nl3 = indented ? "\n            " : "";
    std::string doc = "{" + nl1 + "\"objects\": {";
    std::uint32_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        if (i) doc += indented ? "," : ", ";
        doc += nl2 + "\"minecraft/sounds/ambient/cave/cave" + std::to_string(i) + ".ogg\": {" + nl3 + "\"hash\": \"";
        for (int k = 0; k < 40; ++k) {
            // A linear congruential step that wraps at 32 bits. The digit comes from bits 16 to 19
            // because the lowest bits of such a generator repeat after a few steps. Forty digits
            // make one 20-byte SHA-1.
            seed = seed * 1103515245u + 12345u;
            doc += hex[(seed >> 16) & 0xF];
        }
        doc += "\"," + (indented ? nl3 : std::string(" ")) + "\"size\": " + std::to_string((seed >> 8) % 300000) + nl2 + "}";
    }
    doc += nl1 + "}" + (indented ? "\n" : "") + "}";
    return doc;
}

void ReadAssetIndexFile(benchmark::State& state) {
    std::string doc = generate(state.range(0) != 0);
    char name[] = "/tmp/qls-bench-json-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || write(fd, doc.data(), doc.size()) != static_cast<ssize_t>(doc.size())) std::abort();
    // The open descriptor keeps the data alive without a name, so nothing is left behind even when
    // an iteration aborts.
    unlink(name);
    for (auto _ : state) {
        // The previous parse has moved the file offset, so each pass has to return to the start.
        lseek(fd, 0, SEEK_SET);
        auto index = json::from_file<Index>(fd);
        if (!index || index->objects.size() != 4000) std::abort();
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    state.counters["document_bytes"] = static_cast<double>(doc.size());
    close(fd);
}
BENCHMARK(ReadAssetIndexFile)->ArgName("indented")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
