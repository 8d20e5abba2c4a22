// The account database file: its exact bytes, the reading rules, order and duplicates, and
// what each operation leaves on disk.
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "msa/database.hpp"
#include "platform/bounded_child.hpp"
#include "platform/scratch.hpp"
#include "support/peak_memory.hpp"

namespace qls::msa {
namespace {

using platform::test::in_bounded_child;
using platform::test::ScratchDir;

// The document left once the last account is gone. It has no spaces and no closing line feed, so
// it is exactly 15 bytes long.
constexpr std::string_view kEmpty = R"({"accounts":[]})";

// Dereferences the parse result unchecked, so only text that parses may be passed. Malformed UUIDs
// reach the database as raw file text through entry() instead.
Uuid uuid(std::string_view text) { return *Uuid::parse(text); }

// The fixed values ("app", "RT", "X") are the same ones entry() spells out, so storing account(A,
// "a") can be compared byte for byte with entry(A, "a"). Change them in both places together.
Account account(std::string_view id, std::string_view name, std::string_view token = "AT") {
    Account a;
    a.app_id = "app";
    a.refresh_token = "RT";
    a.access_token = std::string(token);
    a.username = std::string(name);
    a.xuid = "X";
    a.uuid = uuid(id);
    return a;
}

// One stored account as the writer puts it.
std::string entry(std::string_view id, std::string_view name, std::string_view token = "AT") {
    // Plain concatenation with no escaping: the caller passes text already in its JSON form. That
    // lets tests put broken UUIDs, raw tabs or invalid UTF-8 into a file. The member order here is
    // the order the writer is held to.
    return R"({"app_id":"app","refresh_token":"RT","access_token":")" + std::string(token) + R"(","uuid":")" +
           std::string(id) + R"(","username":")" + std::string(name) + R"(","xuid":"X"})";
}
// Joins the entries with bare commas and no white space, as the writer does. An empty list gives
// the same text as kEmpty.
std::string document(std::initializer_list<std::string> entries) {
    std::string out = R"({"accounts":[)";
    bool first = true;
    for (const auto& e : entries) {
        if (!first) out += ',';
        out += e;
        first = false;
    }
    return out + "]}";
}

// The four ids differ only in their last digit and are written hyphenated in lower case, the form
// the writer emits. The same constant therefore serves as a lookup key and as expected file text.
constexpr std::string_view A = "00000000-0000-0000-0000-00000000000a";
constexpr std::string_view B = "00000000-0000-0000-0000-00000000000b";
constexpr std::string_view C = "00000000-0000-0000-0000-00000000000c";
constexpr std::string_view D = "00000000-0000-0000-0000-00000000000d";

// Each test gets its own scratch directory and talks to the database only through the file in it:
// put() prepares the bytes, db() runs one operation, and content(), names() and mode() look at
// what is left.
class DatabaseTest : public ::testing::Test {
protected:
    std::filesystem::path path() const { return dir_ / "quillstone_msa.json"; }
    // A new object for each operation, so no test leans on state held inside an earlier Database.
    Database db() const { return Database(path()); }
    // The temporary stream truncates the old file and is closed at the end of the statement, so
    // the bytes are on disk before the next call. Binary mode keeps them unchanged.
    void put(std::string_view text) const { std::ofstream(path(), std::ios::binary) << text; }
    // A missing file also reads as an empty string, so tests that care about the difference check
    // for existence separately.
    std::string content() const {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    mode_t mode() const {
        struct stat st {};
        ::stat(path().c_str(), &st);
        // The mask drops the file type and keeps the permission bits. If stat fails, the zeroed
        // struct gives 0, which cannot pass for 0600.
        return st.st_mode & 0777;
    }
    // The result of load() has two layers: the outer one says whether reading worked, the inner
    // one whether there was a database at all. Both must hold before the accounts can be listed.
    std::vector<std::string> names() const {
        auto all = db().load();
        EXPECT_TRUE(all && *all);
        std::vector<std::string> out;
        // EXPECT_TRUE records a failure but carries on, so the same condition guards the
        // dereference. A failed load then yields an empty list.
        if (all && *all)
            for (const auto& a : **all) out.push_back(a.username);
        return out;
    }
    // Counts every direct entry of the scratch directory, so a leftover temporary file shows up as
    // a count above one.
    std::size_t files_in_dir() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) (void)e, ++n;
        return n;
    }

    ScratchDir dir_;
};

TEST_F(DatabaseTest, StoreIntoTheEmptyDocumentWritesExactBytes) {
    put(kEmpty);
    ASSERT_TRUE(db().store(account(A, "Steve")));
    EXPECT_EQ(content(), document({entry(A, "Steve")}));
}

TEST_F(DatabaseTest, WritesStringsWithTheMinimalEscapes) {
    ASSERT_TRUE(db().store(account(A, "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é€", "t")));
    EXPECT_EQ(content(), document({entry(A, R"(q\"b\\s/\b\f\n\r\t\u0001\u001f)" "\x7f é€", "t")}));
}

TEST_F(DatabaseTest, RemovingTheOnlyAccountLeavesTheEmptyDocument) {
    put(document({entry(A, "Steve")}));
    auto removed = db().remove_from_uuid(uuid(A));
    ASSERT_TRUE(removed);
    // The first check says the removal ran without error, this one that it found an account. The
    // removed account itself is handed back.
    ASSERT_TRUE(*removed);
    EXPECT_EQ((*removed)->username, "Steve");
    EXPECT_EQ(content(), kEmpty);
    EXPECT_EQ(content().size(), 15u);
}

TEST_F(DatabaseTest, ReadsEveryUuidFormAndWritesItBackHyphenatedLowerCase) {
    const std::string forms[] = {
        "00000000000000000000000000ABCDEF",
        "00000000-0000-0000-0000-000000ABCDEF",
        "{00000000-0000-0000-0000-000000abcdef}",
        "urn:uuid:00000000-0000-0000-0000-000000AbCdEf",
    };
    for (const auto& form : forms) {
        // Only the first entry uses the unusual form. The second gives the later store something
        // to replace without touching the first.
        put(document({entry(form, "Steve"), entry(B, "Alex")}));
        auto found = db().load_from_uuid(uuid("00000000-0000-0000-0000-000000abcdef"));
        ASSERT_TRUE(found) << form;
        ASSERT_TRUE(*found) << form;
        EXPECT_EQ((*found)->username, "Steve");
        // Storing an identical account still rewrites the whole document, which is how the
        // untouched first entry gets its UUID normalised.
        ASSERT_TRUE(db().store(account(B, "Alex")));
        EXPECT_EQ(content(), document({entry("00000000-0000-0000-0000-000000abcdef", "Steve"), entry(B, "Alex")}))
            << form;
    }
}

TEST_F(DatabaseTest, StoreReplacesTheFirstMatchInPlaceOrAppends) {
    put(document({entry(A, "a"), entry(B, "b"), entry(C, "c")}));
    // B matches the second entry, so the new name and token take its place between A and C. D,
    // stored next, matches nothing and goes to the end.
    ASSERT_TRUE(db().store(account(B, "b2", "NEW")));
    EXPECT_EQ(content(), document({entry(A, "a"), entry(B, "b2", "NEW"), entry(C, "c")}));
    ASSERT_TRUE(db().store(account(D, "d")));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b2", "c", "d"}));
}

TEST_F(DatabaseTest, DuplicatesActOnTheFirstMatchOnly) {
    put(document({entry(A, "first"), entry(A, "second"), entry(B, "first")}));
    EXPECT_EQ((*db().load_from_uuid(uuid(A)))->username, "first");
    // "first" names both the first and the third entry; the lookup returns the earlier one, whose
    // UUID is A.
    EXPECT_EQ(uuid((*db().load_from_username("first"))->uuid.hyphenated()), uuid(A));
    ASSERT_TRUE(db().store(account(A, "replaced")));
    EXPECT_EQ(names(), (std::vector<std::string>{"replaced", "second", "first"}));
    // The store has renamed the first entry, so "first" now matches only the last one, and that is
    // the entry removed.
    ASSERT_TRUE(*db().remove_from_username("first"));
    EXPECT_EQ(names(), (std::vector<std::string>{"replaced", "second"}));
}

TEST_F(DatabaseTest, SameUsernameUnderANewUuidIsAppended) {
    put(document({entry(A, "Steve")}));
    // Accounts are matched by UUID when stored, never by username, so a second "Steve" is added
    // and lookups by name keep finding the older one.
    ASSERT_TRUE(db().store(account(B, "Steve")));
    EXPECT_EQ(names(), (std::vector<std::string>{"Steve", "Steve"}));
    EXPECT_EQ((*db().load_from_username("Steve"))->uuid, uuid(A));
}

TEST_F(DatabaseTest, UsernamesCompareByteForByte) {
    put(document({entry(A, "Steve")}));
    EXPECT_FALSE(*db().load_from_username("steve"));
    EXPECT_FALSE(*db().load_from_username("Steve "));
    EXPECT_FALSE(*db().remove_from_username("STEVE"));
    // The failed lookups and the removal without a match must leave the bytes as they were.
    EXPECT_EQ(content(), document({entry(A, "Steve")}));
}

TEST_F(DatabaseTest, RemovalKeepsTheOrderOfTheRest) {
    put(document({entry(A, "a"), entry(B, "b"), entry(C, "c")}));
    ASSERT_TRUE(*db().remove_from_uuid(uuid(B)));
    EXPECT_EQ(content(), document({entry(A, "a"), entry(C, "c")}));
}

TEST_F(DatabaseTest, UnknownMembersAreReadAndDroppedByTheNextUpdate) {
    put(R"({"version":2,"accounts":[{"app_id":"app","skin":{"a":[1]},"refresh_token":"RT","access_token":"AT",)"
        R"("uuid":"00000000-0000-0000-0000-00000000000a","username":"a","xuid":"X"}],"extra":null})");
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    // The update writes back only the members an account has, so "version", "skin" and "extra"
    // disappear from the file.
    ASSERT_TRUE(db().store(account(B, "b")));
    EXPECT_EQ(content(), document({entry(A, "a"), entry(B, "b")}));
}

TEST_F(DatabaseTest, ArrayFormsAreRead) {
    // The outermost array is the document by position, the next the account list, and the
    // innermost one account with its six values in the order the writer uses for the members.
    put(R"([[["app","RT","AT","00000000-0000-0000-0000-00000000000a","a","X"]]])");
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    put(" \r\n\t" + document({entry(A, "a")}) + "\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
}

TEST_F(DatabaseTest, InvalidDocumentsAreCorruptedAndNeverTouched) {
    // Each text breaks one rule: white space alone, a missing or null member, a UUID with too few
    // digits or an upper-case URN prefix, a repeated key, a byte order mark, trailing content, a
    // trailing comma, a comment, arrays of the wrong length, invalid UTF-8, or a raw control
    // character in a string.
    const std::string cases[] = {
        " ",
        R"({"accounts":[{"app_id":"app","refresh_token":"RT","access_token":"AT","uuid":")" + std::string(A) +
            R"(","username":"a"}]})",
        document({entry("00000000-0000-0000-0000-00000000000", "a")}),
        document({entry("0000000000000000000000000000000", "a")}),
        document({entry("urn:UUID:00000000-0000-0000-0000-00000000000a", "a")}),
        R"({"accounts":[{"app_id":"app","refresh_token":"RT","access_token":"AT","uuid":")" + std::string(A) +
            R"(","username":null,"xuid":"X"}]})",
        R"({"accounts":[],"accounts":[]})",
        "\xEF\xBB\xBF" + std::string(kEmpty),
        std::string(kEmpty) + " {}",
        R"({"accounts":[],})",
        R"({"accounts":[]/**/})",
        R"({"accounts":null})",
        R"({"accounts":[["app","RT","AT","00000000-0000-0000-0000-00000000000a","a"]]})",
        R"([[], 1])",
        document({entry(A, "bad\xff")}),
        document({entry(A, "tab\there")}),
    };
    for (const auto& text : cases) {
        put(text);
        const Account stored = account(B, "b");
        auto loaded = db().load();
        ASSERT_FALSE(loaded) << text;
        EXPECT_TRUE(loaded.error().is<DatabaseError::Corrupted>()) << text;
        EXPECT_TRUE(db().load_from_uuid(uuid(A)).error().is<DatabaseError::Corrupted>()) << text;
        auto s = db().store(stored);
        ASSERT_FALSE(s) << text;
        EXPECT_TRUE(s.error().is<DatabaseError::Corrupted>()) << text;
        EXPECT_TRUE(db().remove_from_uuid(uuid(A)).error().is<DatabaseError::Corrupted>()) << text;
        // A store that took an unreadable document for an empty one would replace every saved
        // account with the single new one, so the bytes must survive all four operations.
        EXPECT_EQ(content(), text);
    }
}

TEST_F(DatabaseTest, MissingFile) {
    // The dereference relies on the call having succeeded: a missing file is not an error but an
    // empty answer.
    EXPECT_FALSE(*db().load());
    EXPECT_FALSE(*db().load_from_uuid(uuid(A)));
    EXPECT_FALSE(*db().load_from_username("a"));
    EXPECT_FALSE(*db().remove_from_uuid(uuid(A)));
    EXPECT_FALSE(*db().remove_from_username("a"));
    EXPECT_FALSE(std::filesystem::exists(path())) << "a removal never creates the file";
    ASSERT_TRUE(db().store(account(A, "a")));
    EXPECT_EQ(content(), document({entry(A, "a")}));
}

TEST_F(DatabaseTest, RemovalUnderAMissingDirectoryCreatesNothing) {
    Database nested(dir_ / "sub" / "dir" / "db.json");
    // The removal answers "nothing found" without first making the directories that a store would
    // make.
    EXPECT_FALSE(*nested.remove_from_uuid(uuid(A)));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "sub"));
}

TEST_F(DatabaseTest, StoreCreatesParentDirectories) {
    Database nested(dir_ / "sub" / "dir" / "db.json");
    ASSERT_TRUE(nested.store(account(A, "a")));
    EXPECT_EQ((*nested.load_from_uuid(uuid(A)))->username, "a");
}

TEST_F(DatabaseTest, EmptyFile) {
    // A file of zero bytes is treated differently by each operation: a load calls it corrupted, a
    // removal finds nothing and leaves it empty, and a store starts a new document. A single
    // space, by contrast, is corrupted for all of them.
    put("");
    auto empty = db().load();
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().is<DatabaseError::Corrupted>());
    auto removed = db().remove_from_uuid(uuid(A));
    ASSERT_TRUE(removed);
    EXPECT_FALSE(*removed);
    EXPECT_EQ(content(), "");
    ASSERT_TRUE(db().store(account(A, "a")));
    EXPECT_EQ(content(), document({entry(A, "a")}));
}

// Sets the process's umask for one scope.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, so one call both sets the new value and saves the old
    // one for the destructor.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

TEST_F(DatabaseTest, WrittenFilesAreOwnerOnlyAndNoTemporaryIsLeft) {
    // A umask that lets others read, so that only the program itself can make the file 0600.
    const ScopedUmask others_may_read(022);
    ASSERT_TRUE(db().store(account(A, "a")));
    EXPECT_EQ(mode(), 0600u);
    // Loosens the file by hand, so the next check shows that a store does not carry the old
    // permissions over.
    ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
    ASSERT_TRUE(db().store(account(B, "b")));
    EXPECT_EQ(mode(), 0600u);
    ASSERT_EQ(::chmod(path().c_str(), 0666), 0);
    auto nobody = db().remove_from_username("nobody");
    ASSERT_TRUE(nobody);
    EXPECT_FALSE(*nobody);
    EXPECT_EQ(mode(), 0600u) << "an update that writes nothing still tightens the file";
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(DatabaseTest, FailedWriteKeepsTheOldContent) {
    put(document({entry(A, "a")}));
    // A file size limit makes the write fail, even for root.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered, so it can be raised again without privileges. The new
    // document is far longer than 16 bytes, so writing it must fail.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto s = db().store(account(B, "b"));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    // The checks wait until the limit and the handler are restored: a failing ASSERT returns at
    // once and would leave the whole process unable to write longer files.
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().is<DatabaseError::WriteFailed>());
    EXPECT_EQ(content(), document({entry(A, "a")}));
    EXPECT_EQ(files_in_dir(), 1u) << "the temporary file is removed";
}

TEST_F(DatabaseTest, ADatabaseOverTheDocumentCapIsAReadErrorWithBoundedMemory) {
    // One account whose token alone is 100 MiB: read whole it would take twice that.
    {
        std::ofstream out(path(), std::ios::binary);
        out << R"({"accounts":[{"app_id":"app","refresh_token":")";
        // The file is built from a 1 MiB block written 100 times, so the test itself never holds
        // the large token in memory.
        const std::string block(1 << 20, 't');
        for (int i = 0; i < 100; ++i) out << block;
        out << R"(","access_token":"AT","uuid":")" << A << R"(","username":"a","xuid":"X"}]})";
    }
    // The peak is reset after the file is written, so the difference measured below belongs to the
    // load alone.
    qls::test::reset_peak_memory();
    const long before = qls::test::peak_memory_kb();
    auto loaded = db().load();
    EXPECT_LT(qls::test::peak_memory_kb() - before, qls::test::memory_bound_kb(100 * 1024));
    ASSERT_FALSE(loaded);
    const auto* io = loaded.error().get_if<DatabaseError::Io>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->error.io_kind(), IoKind::invalid_data);
    EXPECT_EQ(io->error.text(), "failed to read the account database");
    // An update reads it the same way and leaves it as it is.
    const auto size = std::filesystem::file_size(path());
    auto stored = db().store(account(B, "b"));
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().is<DatabaseError::Io>());
    // Comparing sizes avoids reading 100 MiB back into memory.
    EXPECT_EQ(std::filesystem::file_size(path()), size);
}

TEST_F(DatabaseTest, UnreadableFileIsAnIoError) {
    namespace fs = std::filesystem;
    const fs::path other = dir_ / "other.json";
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::file_type left;  // what is still at the path afterwards
    };
    const Case cases[] = {
        {"a directory where the file should be", [&] { fs::create_directories(path()); }, fs::file_type::directory},
        {"two links naming each other",
         [&] {
             // A symbolic link may name a target that does not exist yet, so the first link
             // dangles until the second closes the loop.
             fs::create_symlink(other, path());
             fs::create_symlink(path(), other);
         },
         fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Every operation (login and refresh store, forget removes) ends, and with an error;
        // one that follows the links for ever fails here rather than hanging the program.
        in_bounded_child(std::chrono::seconds(10), [&] {
            auto loaded = db().load();
            ASSERT_FALSE(loaded);
            const auto* io = loaded.error().get_if<DatabaseError::Io>();
            ASSERT_NE(io, nullptr);
            EXPECT_EQ(io->error.kind(), ErrorKind::io);
            auto s = db().store(account(A, "a"));
            ASSERT_FALSE(s);
            EXPECT_TRUE(s.error().is<DatabaseError::Io>());
            auto removed = db().remove_from_username("a");
            ASSERT_FALSE(removed);
            EXPECT_TRUE(removed.error().is<DatabaseError::Io>());
        });
        // symlink_status() looks at the link itself; following it would fail on the loop. The
        // check shows that no operation replaced or removed what was there.
        EXPECT_EQ(fs::symlink_status(path()).type(), c.left);
        // Removes the directory or the link itself, not a link's target, so the next case starts
        // clean. In the directory case the other path does not exist, and removing it does
        // nothing.
        fs::remove_all(path());
        fs::remove(other);
    }
}

}  // namespace
}  // namespace qls::msa
