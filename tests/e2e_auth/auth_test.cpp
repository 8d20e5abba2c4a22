// `auth` and `start --auth` from outside: the real program signs the test world's player in,
// lists, refreshes and forgets it, and starts the game as that player.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_start/start_support.hpp"
#include "e2e_start/terminal_run.hpp"

namespace qls::e2e {
namespace {

// The dashed lower-case form, as the program prints it. The tests also use the same id without
// dashes, in the game's arguments and, in upper case, as input to forget.
const std::string kPlayer = "5f0c3a9e-2b7d-4e1f-8a6c-9d0b1e2f3a4b";
const std::string kApp = "00000000-0000-4000-8000-0000000000a1";
// The id the program was built with for when none is given (empty unless configured).
const std::string kBuiltInApp = QLS_MSA_AZURE_APP_ID_DEFAULT;

// One world serves the whole suite, so renames, faults and log lines would leak from one test into
// the next without the reset in SetUp.
class Auth : public WorldRun {
protected:
    // Request logging is switched on because several tests read the client id or the requested
    // paths from the log.
    static void SetUpTestSuite() { world_ = new test::TestWorld({.log_requests = true}); }
    void SetUp() override {
        world_->reset();
        world_->clear_log();
    }
    fs::path db() const { return main_ / "quillstone_msa.json"; }
    std::string link() const { return world_->url("/msa-login/link"); }

    // A stand-in for xdg-open on PATH that records its arguments and ends with `status`.
    std::string fake_opener(int status) const {
        const fs::path bin = scratch_ / "bin";
        fs::create_directories(bin);
        const fs::path script = bin / "xdg-open";
        // The script writes the number of its arguments on the first line and then each argument
        // on a line of its own, so a link split in two would show as a 2 and an extra line.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << opened().string() << "'\nexit "
                              << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
        // The folder goes in front so that this script is found before a real xdg-open; the rest
        // of PATH stays for whatever else is run.
        return "PATH=" + bin.string() + ":" + std::getenv("PATH");
    }
    fs::path opened() const { return scratch_ / "opened"; }

    // Requests the account services received since the last reset, as "METHOD path".
    static std::vector<std::string> account_requests() {
        std::vector<std::string> out;
        // Takes the `path` field of each log line, so an entry reads like /xsts/xsts/authorize.
        for (const std::string& line : world_->log_lines()) out.push_back(test::TestServer::field(line, "path"));
        return out;
    }
};

TEST_F(Auth, LoginListRefreshStartAndForgetInMachineMode) {
    // The steps of this test build on each other: each command works on the database the ones
    // before left behind.
    Result login = start({"--msa-azure-app-id", kApp, "auth", "login"});
    ASSERT_EQ(login.code, 0) << login.out << login.err;
    const std::vector<std::string> lines = lines_of(login.out);
    ASSERT_EQ(lines.size(), 4u) << login.out;
    EXPECT_EQ(lines[0], "auth_request_device_code");
    // The rest of the user code is not fixed, so only its start is compared.
    EXPECT_TRUE(lines[1].starts_with("auth_device_code\t" + link() + "\tQLS")) << lines[1];
    EXPECT_EQ(lines[2], "auth_wait");
    EXPECT_EQ(lines[3], "auth_account_authenticated\t" + kPlayer + "\tQlsPlayer");
    EXPECT_EQ(login.err, "");
    // The application id is the client id of the sign-in.
    const auto logged = world_->log_lines();
    ASSERT_FALSE(logged.empty());
    EXPECT_TRUE(has(logged.front(), "client_id=" + kApp)) << logged.front();

    // The database holds tokens: only its owner may read it.
    struct stat st {};
    ASSERT_EQ(::stat(db().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Kept as it stands right after the login; the tokens looked for in the outputs further down
    // are taken from this text.
    const std::string stored = slurp(db());
    // The id is stored with the login: the commands below are run without the option.
    EXPECT_TRUE(has(stored, kApp));

    Result list = start({"auth", "list"});
    ASSERT_EQ(list.code, 0) << list.out;
    EXPECT_EQ(list.out, "row\tusername\tuuid\nsep\nrow\tQlsPlayer\t" + kPlayer + "\n");

    // The token is still valid, so only the profile is fetched and no line about a token refresh
    // may appear.
    Result refresh = start({"auth", "refresh", "QlsPlayer"});
    ASSERT_EQ(refresh.code, 0) << refresh.out;
    EXPECT_EQ(refresh.out, "auth_account_refresh_profile\t" + kPlayer + "\tQlsPlayer\nauth_account_refreshed\t" +
                               kPlayer + "\tQlsPlayer\n");

    // The game starts as the stored player, and no token shows in the human output.
    world_->faults(R"({"account":"rename Renamed"})");
    const std::string release = world_->value("QLS_WORLD_RELEASE");
    Result dry = start({"start", "--auth", "-i", kPlayer, "--dry", release});
    ASSERT_EQ(dry.code, 0) << dry.out << dry.err;
    // The server renamed the player after the last refresh, so the new name proves that `start`
    // refreshes the profile before it builds the command line.
    EXPECT_EQ(records(dry.out, "auth_account_refreshed"), std::vector<std::string>{kPlayer + "\tRenamed"});
    const auto args = records(dry.out, "jvm_args");
    ASSERT_EQ(args.size(), 1u);
    // The tabs on both sides make each part match a whole argument. The player's id is passed to
    // the game without dashes.
    for (const char* part : {"\tRenamed\t", "\t5f0c3a9e2b7d4e1f8a6c9d0b1e2f3a4b\t", "\tmsa\t"})
        EXPECT_TRUE(has(args[0], part)) << part << "\n" << args[0];
    // Looking the player up as Renamed works only if the dry run before saved the new name.
    Result human = start({"start", "-a", "-u", "Renamed", "--dry", release}, {}, false);
    ASSERT_EQ(human.code, 0) << human.out << human.err;
    EXPECT_FALSE(has(human.out, "Refresh")) << "a valid token refreshes silently without -v\n" << human.out;
    for (const char* token : {"\"access_token\"", "\"refresh_token\""}) {
        const std::size_t at = stored.find(token);
        ASSERT_NE(at, std::string::npos) << token;
        // Steps from the key to its colon, then to the opening quote, and begins one past it:
        // "access_token":"abc" gives abc.
        const std::size_t begin = stored.find('"', stored.find(':', at)) + 1;
        const std::string value = stored.substr(begin, stored.find('"', begin) - begin);
        EXPECT_FALSE(has(human.out, value) || has(login.out, value) || has(refresh.out, value)) << token;
    }

    // An id is accepted in upper case and without dashes, while the reply prints the usual form.
    Result forget = start({"auth", "forget", "5F0C3A9E2B7D4E1F8A6C9D0B1E2F3A4B"});
    ASSERT_EQ(forget.code, 0) << forget.out;
    EXPECT_EQ(forget.out, "auth_account_forgot\t" + kPlayer + "\tRenamed\n");
    EXPECT_EQ(start({"auth", "list"}).out, "row\tusername\tuuid\nsep\n");
    Result gone = start({"start", "-a", "-i", kPlayer, "--dry", release});
    EXPECT_EQ(gone.code, 1);
    EXPECT_EQ(gone.out, "error_account_not_found\t" + kPlayer + "\n");
}

// The member `key` of the first account in a database text.
std::string member(const std::string& stored, const std::string& key) {
    // A missing key gives an empty string, which callers must rule out before they search for the
    // result.
    const std::size_t at = stored.find("\"" + key + "\"");
    if (at == std::string::npos) return {};
    const std::size_t begin = stored.find('"', stored.find(':', at)) + 1;
    return stored.substr(begin, stored.find('"', begin) - begin);
}

// Every regular file under `dir` whose bytes hold `text`.
std::vector<fs::path> files_holding(const fs::path& dir, const std::string& text) {
    std::vector<fs::path> out;
    // Links are left out because is_regular_file() follows them and would list the database a
    // second time under its link. Skipping special files keeps slurp() from blocking on a FIFO.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_symlink() && e.is_regular_file() && has(slurp(e.path()), text)) out.push_back(e.path());
    return out;
}

TEST_F(Auth, RefreshAndForgetGoThroughALinkedDatabase) {
    ASSERT_EQ(start({"--msa-azure-app-id", kApp, "auth", "login"}).code, 0);
    const fs::path target = scratch_ / "elsewhere" / "accounts.json";
    fs::create_directories(target.parent_path());
    fs::rename(db(), target);
    // A relative link is resolved from the folder it lies in, so this needs main_ to be a direct
    // child of the scratch folder.
    fs::create_symlink("../elsewhere/accounts.json", db());
    ::chmod(target.c_str(), 0644);

    // The refreshed profile carries a new name, which shows where the update went.
    world_->faults(R"({"account":"rename Renamed"})");
    Result refresh = start({"auth", "refresh", "QlsPlayer"});
    ASSERT_EQ(refresh.code, 0) << refresh.out;
    // Renaming a new file over the database's path would replace the link with a plain file; the
    // update has to land in the link's target.
    ASSERT_TRUE(fs::is_symlink(db()));
    // Read before the forget, since the tokens searched for at the end have to come from a text
    // that still holds them.
    const std::string refreshed = slurp(target);
    EXPECT_TRUE(has(refreshed, "\"Renamed\"")) << refreshed;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The target was opened up to 0644 above, so the refresh has to narrow the permissions again,
    // not just keep them.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Result forget = start({"auth", "forget", "Renamed"});
    ASSERT_EQ(forget.code, 0) << forget.out;
    EXPECT_TRUE(fs::is_symlink(db()));
    EXPECT_EQ(fs::read_symlink(db()), "../elsewhere/accounts.json");
    // Forgetting the last account leaves a valid, empty database rather than no file.
    EXPECT_EQ(slurp(target), R"({"accounts":[]})");
    for (const char* key : {"access_token", "refresh_token"}) {
        const std::string token = member(refreshed, key);
        // Every file contains the empty string, so an empty token would make the search below
        // meaningless.
        ASSERT_FALSE(token.empty()) << key;
        // Covers the whole scratch folder, so a token left in a temporary or backup file counts as
        // a failure. Comparing with an empty list prints the paths found.
        EXPECT_EQ(files_holding(scratch_.path(), token), std::vector<fs::path>{}) << key;
    }
}

TEST_F(Auth, HumanLoginPromptsThenOpensOnlyAWebAddressAsOneArgument) {
    struct Case {
        const char* name;
        int opener_status;
        std::string rule;    // a device-code answer of our own, or ""
        bool opened_line;    // "Your web browser has been opened"
        bool opener_ran;
    };
    // Replaces the device-code reply with one whose address is a file: link; the inner JSON is a
    // string, hence the escaped quotes. This row is expected to end with exit code 1, the others
    // with 0.
    const std::string odd = R"({"path":"/msa-login/consumers/oauth2/v2.0/devicecode","body":"{\"user_code\":\"QLS1\",)"
                            R"(\"device_code\":\"unknown\",\"verification_uri\":\"file:///etc/passwd\",)"
                            R"(\"expires_in\":900,\"interval\":0,\"message\":\"Open the page\"}"})";
    const std::vector<Case> cases = {
        {"the browser starts", 0, "", true, true},
        {"the browser does not start: no line says so", 3, "", false, true},
        {"an address that is not a web one is never opened", 0, odd, false, false},
    };
    const std::string prompt = "\r[  ..  ] Read the message above, and then press enter to open your web browser";
    const std::string waiting = "\r[  ..  ] Waiting for authentication to complete...";
    for (const Case& c : cases) {
        // The recorded arguments and the account of the row before would otherwise pass for
        // results of this one.
        world_->reset();
        fs::remove(opened());
        fs::remove(db());
        if (!c.rule.empty()) world_->faults(c.rule);
        // Standard input is at its end: the prompt is answered at once.
        Result r = start({"auth", "login"}, {"QLS_MSA_AZURE_APP_ID=" + kApp, fake_opener(c.opener_status)}, false);
        EXPECT_EQ(r.code, c.rule.empty() ? 0 : 1) << c.name << "\n" << r.out;
        // Searched for as one piece, so nothing may be printed between the prompt and the waiting
        // line. With a failing opener, the waiting line follows the prompt directly.
        const std::string expected = prompt + (c.opened_line ? "\r[  OK  ] Your web browser has been opened\n" : "") +
                                     waiting;
        EXPECT_TRUE(has(r.out, expected)) << c.name << "\n" << r.out;
        EXPECT_EQ(fs::exists(opened()), c.opener_ran) << c.name;
        // A leading 1 means the link arrived as a single argument.
        if (c.opener_ran) {
            EXPECT_EQ(slurp(opened()), "1\n" + link() + "\n") << c.name;
        }
    }
}

TEST_F(Auth, LoginWithoutAnApplicationIdTakesTheBuiltInOneElseFailsBeforeAnyRequest) {
    // Which half of the test runs depends on how the program was built: with a built-in id the
    // login succeeds and the test returns early, without one the error below is checked.
    if (!kBuiltInApp.empty()) {
        // Built with an id: a login that gives none signs in with that one.
        Result r = start({"auth", "login", "--no-browser"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const auto logged = world_->log_lines();
        ASSERT_FALSE(logged.empty());
        EXPECT_TRUE(has(logged.front(), "client_id=" + kBuiltInApp)) << logged.front();
        return;
    }
    Result r = start({"auth", "login", "--no-browser"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "error_auth_missing_app_id\n");
    Result human = start({"auth", "login"}, {}, false);
    EXPECT_EQ(human.code, 1);
    EXPECT_EQ(human.out, "\r[ ERRO ] No authentication application id is set\n"
                         "\r         Give one with --msa-azure-app-id or the environment variable QLS_MSA_AZURE_APP_ID\n");
    // The log was cleared in SetUp, so an empty list means the missing id was noticed before
    // anything was sent.
    EXPECT_EQ(account_requests(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(db()));
}

TEST_F(Auth, AnEndlessDeviceCodeReplyIsCutShort) {
    world_->faults(R"({"pattern": "*/devicecode", "endless": true})");
    Result r = start({"--msa-azure-app-id", kApp, "auth", "login", "--no-browser"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(records(r.out, "error_http").size(), 1u) << r.out;
    // The peak is in KiB, so the bound is 100 MiB: room for a reply up to the 32 MiB cap plus the
    // program itself, but not for one that is read without end.
    EXPECT_LT(r.peak_rss_kb, 100 * 1024);
    EXPECT_FALSE(fs::exists(db()));
    Result human = start({"--msa-azure-app-id", kApp, "auth", "login", "--no-browser"}, {}, false);
    EXPECT_EQ(human.code, 1);
    EXPECT_TRUE(has(human.out, "larger than the 32 MiB a reply may have")) << human.out;
}

TEST_F(Auth, ATokenRedirectedToAnotherPortIsNeverSentThere) {
    Result login = start({"--msa-azure-app-id", kApp, "auth", "login", "--no-browser"});
    ASSERT_EQ(login.code, 0) << login.out << login.err;
    test::TestServer sink;
    // These two statuses keep the method and the body, so a client that followed them would post
    // the refresh token to the other server.
    for (int status : {307, 308}) {
        SCOPED_TRACE(status);
        world_->reset();
        // The stored token is outdated, so the refresh token goes to the token endpoint.
        world_->faults(R"([{"account": "outdated", "times": 1},
                           {"pattern": "*/oauth2/v2.0/token", "redirect": {"to": ")" +
                       sink.url("/token") + R"(", "status": )" + std::to_string(status) + "}}]");
        Result refresh = start({"auth", "refresh", "QlsPlayer"});
        EXPECT_EQ(refresh.code, 1) << refresh.out << refresh.err;
        // Shows that a token refresh was really attempted; without it, an empty log at the sink
        // would prove nothing.
        EXPECT_EQ(records(refresh.out, "auth_account_refresh_token").size(), 1u) << refresh.out;
        EXPECT_TRUE(has(refresh.out, std::to_string(status))) << refresh.out;
    }
    // Checked after both passes, so it covers 307 and 308 alike.
    EXPECT_TRUE(sink.log_lines().empty());
}

TEST_F(Auth, XstsRefusalIsReportedAndNothingIsStored) {
    world_->faults(R"({"account":"xsts 2148916238"})");
    Result r = start({"--msa-azure-app-id", kApp, "auth", "login"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "error_auth_unknown\tThe account belongs to a child and must be added to a family.");
    EXPECT_TRUE(records(r.out, "auth_account_authenticated").empty());
    EXPECT_FALSE(fs::exists(db()));
    const auto paths = account_requests();
    ASSERT_FALSE(paths.empty());
    // The refusal must end the sign-in: no later account request may follow this one.
    EXPECT_EQ(paths.back(), "/xsts/xsts/authorize");
}

// A FIFO at the database's name is never opened to wait for a writer: each command that reads
// the database ends at once with that file's error.
TEST_F(Auth, AFifoAtTheDatabaseIsItsErrorAndNothingWaits) {
    // No command has run yet in this test, so the folder may still be missing.
    fs::create_directories(db().parent_path());
    ASSERT_EQ(::mkfifo(db().c_str(), 0600), 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"auth", "list"}, std::vector<std::string>{"auth", "forget", "QlsPlayer"}}) {
        SCOPED_TRACE(command[1]);
        auto l = launch(command);
        // The limit matters because a blocking open of the FIFO would wait for a writer, and none
        // ever comes.
        Result r = l->wait(std::chrono::seconds(30));
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "not a regular file")) << r.out;
    }
}

TEST_F(Auth, AProfileNameCannotDriveTheTerminal) {
    // Sets the window title, clears the screen and draws a line of its own.
    world_->faults(R"({"account": "rename \u001b]2;owned\u0007\u001b[2J\r\nfake line"})");
    // What a person should see: ESC, BEL, CR and LF from the name written out as \x1b, \x07, \x0d
    // and \x0a, while the printable characters stay as they are.
    const std::string shown = "\\x1b]2;owned\\x07\\x1b[2J\\x0d\\x0afake line";
    const std::string login =
        run_on_terminal(args({"--msa-azure-app-id", kApp, "auth", "login", "--no-browser"}, false), env());
    EXPECT_EQ(foreign_controls(login), "") << login;
    EXPECT_TRUE(has(login, shown)) << login;
    // The list reads the name back from the database, so it has to escape the name itself and
    // cannot rely on the login having done so.
    const std::string list = run_on_terminal(args({"auth", "list"}, false), env());
    EXPECT_EQ(foreign_controls(list), "") << list;
    EXPECT_TRUE(has(list, shown)) << list;
    // The stored name is the one the server sent; machine mode keeps its own escaping.
    Result machine = start({"auth", "list"});
    // Here only the line feed is escaped, as a backslash and an n, which keeps the record on one
    // line; the ESC, BEL and CR bytes pass through unchanged.
    EXPECT_TRUE(has(machine.out, "\x1b]2;owned\x07\x1b[2J\r\\nfake line")) << machine.out;
}

}  // namespace
}  // namespace qls::e2e
