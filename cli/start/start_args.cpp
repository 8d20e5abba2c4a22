// The start options as changes to the Mojang installer, and the player identity.
#include <string>
#include <utility>

#include "start/online_identity.hpp"
#include "start/start_command.hpp"

namespace qls::start {

namespace {

using output::LogLevel;

// An explicit JVM path wins over the policy option, which is then not looked at.
base::JvmPolicy jvm_policy(const parse::StartArgs& args) {
    if (args.jvm) return base::JvmPolicy::Static(*args.jvm);
    using P = parse::StartJvmPolicy;
    switch (args.jvm_policy) {
        case P::system: return base::JvmPolicy::System();
        case P::mojang: return base::JvmPolicy::Mojang();
        case P::mojang_then_system: return base::JvmPolicy::MojangThenSystem();
        // Leaves the switch for the return below it, which also gives the function a result for a
        // value that no case names.
        case P::system_then_mojang: break;
    }
    return base::JvmPolicy::SystemThenMojang();
}

// The first option present wins, in the order world, server, realms: with both a world and a
// server given, the world is joined and the server is dropped.
std::optional<moj::QuickPlay> quick_play(const parse::StartArgs& args) {
    using Q = moj::QuickPlay;
    if (args.join_world) return Q{Q::Singleplayer{*args.join_world}};
    if (args.join_server) return Q{Q::Multiplayer{*args.join_server, args.join_server_port}};
    if (args.join_realms) return Q{Q::Realms{*args.join_realms}};
    return std::nullopt;
}

}  // namespace

// The identity comes first because it is the one step that can fail; on false, none of the
// settings below it have been touched.
bool apply_start_args(moj::Installer& installer, cmd::Cli& cli, const parse::StartArgs& args) {
    if (args.auth) {
        if (!apply_online_identity(installer, cli, args)) return false;
    } else if (args.username && args.uuid) {
        installer.set_auth_offline(*args.uuid, *args.username);
    } else if (args.username) {
        // With just one of the two values, the installer gets only that one. With neither, no
        // branch runs and the installer keeps the identity it was built with.
        installer.set_auth_offline_username(*args.username);
    } else if (args.uuid) {
        installer.set_auth_offline_uuid(*args.uuid);
    }

    base::Installer& base = installer.base;
    // Must come before the two overrides below, so that a directory given on its own has the last
    // word over the main directory.
    base.set_main_dir(cli.main_dir);
    if (args.mc_dir) base.mc_dir = *args.mc_dir;
    if (args.bin_dir) base.bin_dir = *args.bin_dir;
    base.jvm_policy = jvm_policy(args);

    // These flags work one way only: an absent option leaves the installer's own default alone
    // instead of writing the opposite value.
    if (args.disable_multiplayer) installer.disable_multiplayer = true;
    if (args.disable_chat) installer.disable_chat = true;
    if (args.demo) installer.demo = true;
    if (args.resolution) installer.resolution = std::pair(args.resolution->width, args.resolution->height);
    if (args.no_fix_legacy_quick_play) installer.fix_legacy_quick_play = false;
    if (args.no_fix_legacy_proxy) installer.fix_legacy_proxy = false;
    if (args.no_fix_legacy_merge_sort) installer.fix_legacy_merge_sort = false;
    if (args.no_fix_legacy_resolution) installer.fix_legacy_resolution = false;
    if (args.no_fix_broken_authlib) installer.fix_broken_authlib = false;
    if (args.fix_lwjgl) installer.fix_lwjgl = *args.fix_lwjgl;
    // Excluding everything makes single ids pointless, so the list in the arguments is not read in
    // that case.
    if (args.fetch_exclude_all) {
        installer.fetch_exclude.push_back(moj::FetchExclude::all());
    } else {
        for (const std::string& id : args.fetch_exclude) installer.fetch_exclude.push_back(moj::FetchExclude::exact(id));
    }
    if (auto qp = quick_play(args)) installer.quick_play = std::move(qp);
    return true;
}

}  // namespace qls::start
