#pragma once
// The account command's tests: one local server answering as the Microsoft, Xbox Live, XSTS
// and game services (tests/world/accounts.py), a database of each test's own, and contexts
// whose output lands in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "auth/auth.hpp"
#include "cmd/cli_fixture.hpp"
#include "msa/database.hpp"
#include "msa/msa_fixture.hpp"
#include "platform/scratch.hpp"

namespace qls::auth::test {

using cmd::testing::CliCapture;
using output::Mode;

// The world's one player.
inline constexpr std::string_view kPlayer = "5f0c3a9e-2b7d-4e1f-8a6c-9d0b1e2f3a4b";
inline constexpr std::string_view kName = "QlsPlayer";
inline constexpr std::string_view kAppId = "00000000-0000-4000-8000-0000000000a1";

inline Uuid uuid(std::string_view text) { return *Uuid::parse(text); }

// Device codes are numbered by the server: the number is replaced by "#####".
inline std::string without_code_number(const std::string& text) {
    return std::regex_replace(text, std::regex("QLS[0-9]{5}"), "QLS#####");
}

// The shared account server, its sign-in paths under the prefixes the world serves them at.
class AuthServerTest : public msa::test::MsaServerTest {
protected:
    static void SetUpTestSuite() {
        MsaServerTest::SetUpTestSuite();
        set_env("QLS_MSA_LOGIN_URL", server_->url("/msa-login"));
        set_env("QLS_XBL_USER_URL", server_->url("/xbl-user"));
        set_env("QLS_XSTS_URL", server_->url("/xsts"));
        set_env("QLS_GAME_SERVICES_URL", server_->url("/game-services"));
    }

    // Points a context at this test's database, with an application id.
    void bind(CliCapture& cap) const {
        cap.cli.msa_db_file = db_file();
        cap.cli.msa_azure_app_id = std::string(kAppId);
    }
    std::filesystem::path db_file() const { return scratch_ / "accounts" / "quillstone_msa.json"; }
    msa::Database db() const { return msa::Database(db_file()); }
    std::string content() const {
        std::ifstream in(db_file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_db(std::string_view text) const {
        std::filesystem::create_directories(db_file().parent_path());
        std::ofstream(db_file(), std::ios::binary) << text;
    }

    // Signs the world's player in and returns the stored account.
    msa::Account signed_in() const {
        CliCapture cap(Mode::Machine);
        bind(cap);
        EXPECT_EQ(login(cap.cli, true), 0) << cap.bytes();
        auto found = db().load_from_uuid(uuid(kPlayer));
        if (!found || !*found) {
            ADD_FAILURE() << "the signed-in account is not stored";
            return {};
        }
        return **found;
    }
    static msa::Account account(std::string_view id, std::string name) {
        msa::Account a;
        a.app_id = std::string(kAppId);
        a.refresh_token = "R-" + name;
        a.access_token = "A-" + name;
        a.username = std::move(name);
        a.xuid = "42";
        a.uuid = uuid(id);
        return a;
    }

    static void fault(std::string_view rule) { server_->faults(rule); }
    static std::size_t requests() { return server_->log_lines().size(); }

    platform::test::ScratchDir scratch_;
};

}  // namespace qls::auth::test
