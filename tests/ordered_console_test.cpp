/*
 * Checks that text written for several files at once comes out file by file, in the order the
 * files were opened. One test runs a thread per file and compares everything shown with text built
 * beforehand; the other makes the calls from one thread in a fixed order and looks at what has
 * been shown between them. Both replace the console's show with a function that collects the text
 * in memory.
 */
#include "main/ordered_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dump2obj;

std::string lineOf(std::size_t file, int line) {
    return std::to_string(file) + "." + std::to_string(line) + "\n";
}

// Files told from threads of their own, in random turns, finishing in any order.
TEST(OrderedConsole, ShowsEveryFileWholeInTheOrderOpened) {
    for (unsigned seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        std::string shown;
        OrderedConsole console;
        // Appends to a plain string without a lock, so the test counts on the console never
        // running show on two threads at once.
        console.show = [&shown](ConsoleStream stream, std::string_view text) {
            shown += stream == ConsoleStream::output ? "out " : "err ";
            shown += text;
        };
        constexpr std::size_t fileCount = 8;
        std::string expected;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < fileCount; ++i) {
            const std::size_t file = openFile(console);
            ASSERT_EQ(file, i);
            // With seed 3 the eight files get 3, 4, 0, 1, 2, 3, 4 and 0 lines, so files that
            // finish without writing also have to pass the turn on.
            const int lines = static_cast<int>((seed + i) % 5);
            for (int line = 0; line < lines; ++line)
                expected += (line % 2 ? "err " : "out ") + lineOf(file, line);
            // Earlier files' threads may already be writing while the loop opens the next file, so
            // opening runs against writing and finishing too.
            threads.emplace_back([&console, file, lines, seed] {
                std::mt19937 random(seed * 100 + static_cast<unsigned>(file));
                for (int line = 0; line < lines; ++line) {
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                    writeInOrder(console, file,
                                 line % 2 ? ConsoleStream::error : ConsoleStream::output,
                                 lineOf(file, line));
                }
                finishFile(console, file);
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(console.files.empty());
    }
}

TEST(OrderedConsole, TheHeadShowsAtOnceAndALaterFileOnlyWhenItsTurnComes) {
    std::vector<std::string> shown;
    OrderedConsole console;
    console.show = [&shown](ConsoleStream, std::string_view text) { shown.emplace_back(text); };
    const std::size_t first = openFile(console);
    const std::size_t second = openFile(console);
    const std::size_t third = openFile(console);
    writeInOrder(console, third, ConsoleStream::output, "third");
    finishFile(console, third);
    writeInOrder(console, second, ConsoleStream::error, "second");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(isHead(console, first));
    writeInOrder(console, first, ConsoleStream::progress, "first's progress");
    EXPECT_EQ(shown, (std::vector<std::string>{"first's progress"}));
    // Finishing the first file releases the second's held text but not the third's: the third is
    // finished, yet the second still stands before it.
    finishFile(console, first);
    EXPECT_TRUE(isHead(console, second));
    writeInOrder(console, second, ConsoleStream::output, "second, told as head");
    EXPECT_EQ(shown,
              (std::vector<std::string>{"first's progress", "second", "second, told as head"}));
    finishFile(console, second);
    EXPECT_EQ(shown.back(), "third");
    // Numbers go on after finished files are gone, and with none left before it the new file is
    // head at once.
    EXPECT_EQ(openFile(console), 3u);
    EXPECT_TRUE(isHead(console, 3));
}

}  // namespace
