#pragma once
// Machine records captured from an output, split into lines; the time of stray-text events
// (the moment they were read) is replaced by "NOW" so tables can be compared.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/scratch.hpp"

namespace qls::start::testing {

inline std::vector<std::string> split_records(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t nl = bytes.find('\n', at);
        if (nl == std::string::npos) nl = bytes.size();
        std::string rec = bytes.substr(at, nl - at);
        // log_xml <level> <time> <logger> <thread> ...
        if (rec.rfind("log_xml\t", 0) == 0 && rec.find("\t\t_stdout_\t") != std::string::npos) {
            const std::size_t t1 = rec.find('\t', 8);
            const std::size_t t2 = rec.find('\t', t1 + 1);
            rec.replace(t1 + 1, t2 - t1 - 1, "NOW");
        }
        out.push_back(rec);
        at = nl + 1;
    }
    return out;
}

// Local times in the tests are UTC while one of these lives; the zone is as it was after.
class UtcTime {
public:
    UtcTime() { tzset(); }
    ~UtcTime() {
        tz_.reset();
        tzset();
    }
    UtcTime(const UtcTime&) = delete;
    UtcTime& operator=(const UtcTime&) = delete;

private:
    std::optional<platform::test::ScopedEnv> tz_{std::in_place, "TZ", "UTC"};
};

}  // namespace qls::start::testing
