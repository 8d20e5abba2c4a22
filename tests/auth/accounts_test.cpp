// `auth list` and `auth forget`: the stored accounts as printed, and the account selector.
#include <vector>

#include "auth_fixture.hpp"

namespace qls::auth::test {
namespace {

// The two ids are spelled differently on purpose, as 32 bare digits and with hyphens. Output uses
// hyphens for both, so kA is printed as 01234567-89ab-cdef-0123-456789abcdef.
constexpr std::string_view kA = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kB = "fedcba98-7654-3210-fedc-ba9876543210";

class Accounts : public AuthServerTest {
protected:
    // kA goes in before kB, the order in which the list test expects the rows. A failing
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    void store_two() const {
        ASSERT_TRUE(db().store(account(kA, "Alex")));
        ASSERT_TRUE(db().store(account(kB, "Björn")));
    }
    // Uses EXPECT_EQ because the ASSERT macros cannot stand in a function that returns a value.
    std::string run_list(Mode mode) const {
        CliCapture cap(mode);
        bind(cap);
        EXPECT_EQ(list(cap.cli), 0);
        return cap.bytes();
    }
};

TEST_F(Accounts, ListPrintsHeaderSeparatorAndOneRowPerAccount) {
    // Without a database file the list is just its header and separator, and still exits with 0.
    EXPECT_EQ(run_list(Mode::Machine), "row\tusername\tuuid\nsep\n");
    EXPECT_EQ(run_list(Mode::Human),
              "┌──────────┬──────┐\n"
              "│ Username │ UUID │\n"
              "├──────────┼──────┤\n"
              "└──────────┴──────┘\n");
    // Has to be checked before store_two, which creates the file.
    EXPECT_FALSE(std::filesystem::exists(db_file()));

    store_two();
    EXPECT_EQ(run_list(Mode::Machine), "row\tusername\tuuid\nsep\n"
                                       "row\tAlex\t01234567-89ab-cdef-0123-456789abcdef\n"
                                       "row\tBjörn\tfedcba98-7654-3210-fedc-ba9876543210\n");
    // Each column is as wide as its longest cell plus a space on either side: 8 + 2 for
    // "Username", 36 + 2 for a UUID. "Björn" takes 6 bytes in UTF-8 but 5 columns, so the padding
    // must not count bytes.
    EXPECT_EQ(run_list(Mode::Human),
              "┌──────────┬──────────────────────────────────────┐\n"
              "│ Username │ UUID                                 │\n"
              "├──────────┼──────────────────────────────────────┤\n"
              "│ Alex     │ 01234567-89ab-cdef-0123-456789abcdef │\n"
              "│ Björn    │ fedcba98-7654-3210-fedc-ba9876543210 │\n"
              "└──────────┴──────────────────────────────────────┘\n");
}

TEST_F(Accounts, DatabaseFailuresEndWithOne) {
    write_db("[1, 2");
    for (bool forget : {false, true}) {
        CliCapture cap(Mode::Machine);
        bind(cap);
        EXPECT_EQ(forget ? forget_or_refresh(cap.cli, "Alex", false) : list(cap.cli), 1);
        EXPECT_EQ(cap.bytes(), "error_msa_database_corrupted\t" + db_file().string() + "\n");
    }
    // Neither command may write over a database that it could not read.
    EXPECT_EQ(content(), "[1, 2");
}

TEST_F(Accounts, ForgetSelectsByUuidInEachFormElseByUsername) {
    struct Case {
        std::string account;  // as typed
        std::string removed;  // username of the account taken out; "" when none matches
    };
    // The UUID rows show that hex digits match in either case, while "alex" shows that usernames
    // do not. Input in no accepted UUID form is looked up as a username.
    const std::vector<Case> cases = {
        {"0123456789ABCDEF0123456789abcdef", "Alex"},
        {"FEDCBA98-7654-3210-FEDC-BA9876543210", "Björn"},
        {"{01234567-89ab-cdef-0123-456789abcdef}", "Alex"},
        {"urn:uuid:fedcba98-7654-3210-fedc-ba9876543210", "Björn"},
        {"Björn", "Björn"},
        {"alex", ""},                                      // names are compared byte for byte
        {"URN:UUID:fedcba98-7654-3210-fedc-ba9876543210", ""},  // a username, and no one's
        {"0123456-789ab-cdef-0123-456789abcdef", ""},          // 36 characters, misplaced hyphen
        {"00000000000000000000000000000000", ""},
    };
    for (const Case& c : cases) {
        // An earlier row may have taken an account out, so each row starts again from both.
        std::filesystem::remove(db_file());
        store_two();
        const std::string before = content();
        CliCapture cap(Mode::Machine);
        bind(cap);
        // The exit code is 0 with or without a match; the output and the file tell the two apart.
        EXPECT_EQ(forget_or_refresh(cap.cli, c.account, false), 0) << c.account;
        auto left = db().load();
        ASSERT_TRUE(left && *left) << c.account;
        if (c.removed.empty()) {
            EXPECT_EQ(cap.bytes(), "auth_account_not_found\t" + c.account + "\n");
            // A miss must leave the file the same byte for byte, not merely with the same
            // accounts.
            EXPECT_EQ(content(), before) << c.account;
            continue;
        }
        ASSERT_EQ((*left)->size(), 1u) << c.account;
        // One of two accounts is left, so a name other than c.removed shows that the right one
        // went.
        EXPECT_NE((**left)[0].username, c.removed) << c.account;
        // The record carries the stored id, not the text typed: the row with braces still prints
        // the plain hyphenated form.
        const std::string id = c.removed == "Alex" ? "01234567-89ab-cdef-0123-456789abcdef" : std::string(kB);
        EXPECT_EQ(cap.bytes(), "auth_account_forgot\t" + id + "\t" + c.removed + "\n") << c.account;
    }
}

TEST_F(Accounts, ForgetPrintsTheStoredAccountAndTakesTheFirstOfTwoNames) {
    ASSERT_TRUE(db().store(account(kA, "Twin")));
    ASSERT_TRUE(db().store(account(kB, "Twin")));
    const std::vector<std::string> expected = {
        "\r[  OK  ] Forgot account Twin (01234567-89ab-cdef-0123-456789abcdef)\n",
        "\r[  OK  ] Forgot account Twin (fedcba98-7654-3210-fedc-ba9876543210)\n",
        "\r[ WARN ] No account found for: Twin\n",
    };
    // The same command runs three times: the first run takes kA, which was stored first, the
    // second takes kB, and the third finds no one and warns.
    for (const std::string& line : expected) {
        CliCapture cap(Mode::Human);
        bind(cap);
        EXPECT_EQ(forget_or_refresh(cap.cli, "Twin", false), 0);
        EXPECT_EQ(cap.bytes(), line);
    }
    auto left = db().load();
    ASSERT_TRUE(left && *left);
    // With its last account gone the database still loads, as an empty list.
    EXPECT_TRUE((*left)->empty());
}

TEST_F(Accounts, ForgetOnAMissingDatabaseCreatesNothing) {
    CliCapture cap(Mode::Machine);
    bind(cap);
    // A missing file counts as one without accounts, so this is a miss with exit code 0 and not a
    // database error.
    EXPECT_EQ(forget_or_refresh(cap.cli, std::string(kB), false), 0);
    EXPECT_EQ(cap.bytes(), "auth_account_not_found\t" + std::string(kB) + "\n");
    EXPECT_FALSE(std::filesystem::exists(db_file()));
}

}  // namespace
}  // namespace qls::auth::test
