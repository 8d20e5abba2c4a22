// The launch with a real Java child: what a JVM writes (buffered, a burst right before
// System.exit, no final line feed) all arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "output/capture.hpp"
#include "platform/child_process.hpp"
#include "records.hpp"
#include "start/launch.hpp"
#include "support/prerequisite.hpp"

namespace qls::start {
namespace {

namespace fs = std::filesystem;

// In a raw string the backslashes reach javac unchanged, so \" and \t are escapes of Java, not of
// C++. The exit status comes from the first argument.
constexpr const char* kSource = R"java(public class Game {
    public static void main(String[] a) {
        for (int i = 0; i < 1000; i++) System.out.println("[main/INFO]: line " + i);
        System.out.println("<log4j:Event logger=\"g\" timestamp=\"1700000000400\" level=\"ERROR\" thread=\"main\">");
        System.out.println("  <log4j:Message><![CDATA[boom]]></log4j:Message>");
        System.out.println("  <log4j:Throwable><![CDATA[java.lang.RuntimeException: boom");
        System.out.println("\tat Game.main(Game.java:3)");
        System.out.println("]]></log4j:Throwable>");
        System.out.println("</log4j:Event>");
        System.out.print("no final line feed");
        System.out.flush();
        System.exit(Integer.parseInt(a[0]));
    }
}
)java";

TEST(JavaGame, EveryLineOfARealJvmArrives) {
    if (!qls::test::have_jdk()) QLS_SKIP_FOR("no JDK (/usr/bin/java and /usr/bin/javac)");
    const fs::path dir = fs::path(QLS_BINARY_DIR) / "tests" / "start" / "java-game";
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the source is fully written
    // before javac reads it.
    std::ofstream(dir / "Game.java") << kSource;
    platform::Command javac;
    javac.program = "/usr/bin/javac";
    javac.args = {"-d", dir.string(), (dir / "Game.java").string()};
    auto compiled = platform::run_captured(javac);
    ASSERT_TRUE(compiled && compiled->status.success()) << (compiled ? compiled->err : compiled.error().display());

    base::Game game;
    game.jvm_file = "/usr/bin/java";
    game.jvm_args = {"-Xshare:auto", "-cp", dir.string()};
    game.main_class = "Game";
    // Becomes the JVM's exit status. It is reported in the "terminated" record, while run_game
    // itself still returns 0.
    game.game_args = {"2"};
    game.mc_dir = dir;
    const testing::UtcTime utc;
    output::testing::Capture cap(output::Mode::Machine);
    EXPECT_EQ(run_game(cap.out, game, {}), 0);
    const auto records = testing::split_records(cap.sink.bytes);
    // Three records come before the game's output. After its 1000 lines follow the log4j event,
    // the unterminated tail and the exit, at indexes 1003 to 1005.
    ASSERT_EQ(records.size(), 3u + 1000u + 3u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(records[3 + i], "log_raw\t[main/INFO]: line " + std::to_string(i));
    // Six printed lines collapse into this one record. The timestamp 1700000000400 is in
    // milliseconds since 1970, and the line feed and tab inside the stack trace are escaped, so
    // the record stays on one line.
    EXPECT_EQ(records[1003],
              "log_xml\terror\t2023-11-14T22:13:20.400+00:00\tg\tmain\tboom\t"
              "java.lang.RuntimeException: boom\\n\\tat Game.main(Game.java:3)");
    EXPECT_EQ(records[1004], "log_xml\tinfo\tNOW\t\t_stdout_\tno final line feed");
    EXPECT_EQ(records[1005], "terminated\t2");
}

}  // namespace
}  // namespace qls::start
