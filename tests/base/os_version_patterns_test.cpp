// Every operating-system version pattern of the vendor's sample documents gives, with the
// Unicode-aware classes, the results that the engine gives the pattern as written, on the
// version texts that systems report.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/regex.hpp"
#include "json/json.hpp"
#include "support/vendor_samples.hpp"

namespace qls {
namespace {

namespace fs = std::filesystem;

// The `version` texts of every `os` object in a document.
void collect_patterns(const json::Value& v, std::set<std::string>& out) {
    // Arrays and objects are searched to any depth; the other kinds hold nothing to search and are
    // passed over.
    if (v.kind() == json::Value::Kind::array) {
        for (const json::Value& e : v.array()) collect_patterns(e, out);
    } else if (v.kind() == json::Value::Kind::object) {
        // A version counts only as a string directly inside an os object, so one elsewhere is
        // ignored. The set drops repeated patterns.
        for (const json::Member& m : v.object()) {
            if (m.key == "os" && m.value.kind() == json::Value::Kind::object)
                for (const json::Member& os : m.value.object())
                    if (os.key == "version" && os.value.kind() == json::Value::Kind::string)
                        out.insert(os.value.string());
            // The value is searched even when it was an os object, so deeper ones are found too.
            collect_patterns(m.value, out);
        }
    }
}

TEST(OsVersionPatterns, SampleDocumentsMatchAsWritten) {
    const auto samples = test::vendor_samples();
    std::set<std::string> patterns;
    for (const auto& entry : fs::recursive_directory_iterator(samples)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto doc = json::from_text<json::Value>(text.str());
        ASSERT_TRUE(doc) << entry.path() << ": " << doc.error().text();
        collect_patterns(*doc, patterns);
    }
    // Without a pattern the loop below would compare nothing and the test would pass.
    ASSERT_FALSE(patterns.empty()) << "the samples hold no os.version pattern";

    // Near misses stand beside plausible versions: 110.5.8 tells a pattern anchored at the start
    // from one that is not, and a trailing space or line break does the same for the end.
    const std::vector<std::string> subjects = {
        "",          "10",          "10.",        "10.0",        "10.0.19045", "10.5",     "10.5.",
        "10.5.8",    "10.5.10",     "10.5.x",     "10.6.8",      "10.15.7",    "11.7.10",  "14.2.1",
        "6.1",       "6.1.7601",    "6.3.9600",   "5.1",         "1.10.5",     "110.5.8",  "10.5.8 ",
        "10\n",      "10.5.8\n",    "6.5.0-1025-azure", "5.15.0-91-generic", "Mac OS X 10.5.8",
    };
    RE2::Options as_written;
    // RE2 logs a pattern it cannot compile unless this is off; the ok() check below reports it
    // instead.
    as_written.set_log_errors(false);
    for (const std::string& pattern : patterns) {
        auto unicode = Regex::compile(pattern);
        ASSERT_TRUE(unicode) << pattern << ": " << unicode.error();
        // The classes \d, \w and \s of RE2 cover ASCII alone, which is the behaviour to compare
        // with. PartialMatch looks for a match anywhere in the subject.
        const RE2 before(pattern, as_written);
        ASSERT_TRUE(before.ok()) << pattern;
        for (const std::string& subject : subjects)
            EXPECT_EQ(unicode->search(subject), RE2::PartialMatch(subject, before)) << pattern << " on " << subject;
    }
}

}  // namespace
}  // namespace qls
