// Kind mojang: the version manifest as a table of names, channels and release dates.
#include <chrono>
#include <optional>
#include <string>

#include "cmd/log_base_error.hpp"
#include "moj/manifest.hpp"
#include "output/datetime.hpp"
#include "output/progress.hpp"
#include "output/table.hpp"
#include "search/search.hpp"
#include "start/progress_state.hpp"

namespace qls::search {

namespace {

using base::VersionType;

// The stable and unstable values match no type here, so a list holding only those keeps no row.
bool channel_matches(const parse::SearchArgs& args, VersionType type) {
    if (args.channel.empty()) return true;
    for (parse::SearchChannel c : args.channel) {
        using C = parse::SearchChannel;
        if ((c == C::release && type == VersionType::release) || (c == C::snapshot && type == VersionType::snapshot) ||
            (c == C::beta && type == VersionType::old_beta) || (c == C::alpha && type == VersionType::old_alpha))
            return true;
    }
    return false;
}

// An id is compared only with the latest entry of its own type. A release whose id also stands in
// latest.snapshot is not matched through that entry, and old betas and alphas are never latest.
bool is_latest(const moj::MojangManifest& m, const moj::MojangManifestVersion& v) {
    return (v.type == VersionType::release && v.id == m.latest.release) ||
           (v.type == VersionType::snapshot && v.id == m.latest.snapshot);
}

constexpr std::int64_t kRecentSeconds = 2419200;  // 28 days

void write_row(output::Table& table, const moj::MojangManifest& m, const moj::MojangManifestVersion& v,
               SystemTime now) {
    // Indexed by the numeric value of VersionType without a range check, so both arrays must keep
    // the order of that enum and grow with it.
    static constexpr const char* machine_channels[] = {"release", "snapshot", "beta", "alpha"};
    static constexpr const char* human_channels[] = {"Release", "Snapshot", "Beta", "Alpha"};
    const bool latest = is_latest(m, v);
    const auto type = static_cast<std::size_t>(v.type);
    const std::string star = latest ? "*" : "";

    // Whole seconds and nanoseconds apart, so far-off dates cannot overflow.
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // The two differences can have opposite signs. With now at 100.2 s and a release at 99.9 s,
    // secs is 1 and nanos is -700000000; the carry below makes that 0 and 300000000.
    std::int64_t secs = since_epoch / 1000000000 - v.release_time.unix_seconds;
    std::int64_t nanos = since_epoch % 1000000000 - static_cast<std::int64_t>(v.release_time.nanos);
    // Bringing both parts to one sign leaves secs truncated toward zero. For a release ahead of
    // now, 100.9 s against 102.1 s, the parts -2 and 800000000 become -1 and -200000000.
    if (nanos < 0 && secs > 0) nanos += 1000000000, --secs;
    if (nanos > 0 && secs < 0) nanos -= 1000000000, ++secs;
    // Exactly 28 days still counts as recent, one nanosecond more does not. A release date in the
    // future gives a negative age and is recent too.
    const bool recent = secs < kRecentSeconds || (secs == kRecentSeconds && nanos <= 0);
    const output::DateTime shown{v.release_time.unix_seconds, v.release_time.nanos, 0};
    std::string human_date = output::c_time(shown);
    // Older snapshots, betas and alphas show the bare date unless starred. The age goes into the
    // human text only; the machine cell keeps the plain timestamp.
    if (latest || v.type == VersionType::release || recent) {
        human_date += " (";
        human_date += age_text(secs);
        human_date += ")";
    }

    auto row = table.row();
    row.cell(v.id);
    row.cell(machine_channels[type] + star).human_text(human_channels[type] + star);
    row.cell(output::rfc3339(shown)).human_text(human_date);
    row.finish();
}

}  // namespace

int search_mojang(cmd::Cli& cli, const parse::SearchArgs& args, SystemTime now) {
    std::unique_ptr<moj::MojangManifest> manifest;
    {
        // Lives only in this block, so the progress object is gone before the table on the same
        // output is begun.
        start::ProgressState progress(cli.out);
        auto fetched = moj::request_manifest(progress);
        if (!fetched) {
            cmd::log_base_error(cli, fetched.error());
            return 1;
        }
        manifest = std::move(*fetched);
    }

    auto table = cli.out.table(3);
    {
        auto header = table.row();
        header.cell("name").human_text("Name");
        header.cell("channel").human_text("Channel");
        header.cell("release_date").human_text("Release date");
    }
    table.separator();

    std::uint64_t limit = args.limit;
    // This branch does not consult the filter words or the channel list.
    if (args.latest) {
        const std::string& id =
            *args.latest == parse::SearchLatestChannel::release ? manifest->latest.release : manifest->latest.snapshot;
        // An id the manifest does not list gives a null pointer, and the table then has a header
        // and no rows; the result is still 0.
        if (const moj::MojangManifestVersion* v = manifest->find(id); v != nullptr && limit > 0)
            write_row(table, *manifest, *v, now);
    } else {
        for (const moj::MojangManifestVersion& v : manifest->versions) {
            if (limit == 0) break;
            if (!filter_matches(args, v.id) || !channel_matches(args, v.type)) continue;
            write_row(table, *manifest, v, now);
            // Only printed rows use up the limit, so versions skipped by the filters do not
            // shorten the list.
            --limit;
        }
    }
    table.render();
    return 0;
}

}  // namespace qls::search
