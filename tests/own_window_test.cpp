// When the Windows program waits for Enter before its console window closes, and when it asks
// for the files to convert.
#include "platform/own_window.h"

#include <gtest/gtest.h>

namespace dump2obj {
namespace {

TEST(WaitsForEnter, OnlyAfterAProblemInAConsoleOfItsOwnThatReadsTheKeyboard) {
    struct Case {
        unsigned processes;
        bool inputIsConsole;
        int status;
        bool waits;
    };
    const Case cases[] = {
        // Started from the desktop: the console is the program's alone.
        {1, true, 1, true},
        {1, true, 2, true},
        {1, true, 0, false},
        // Standard input redirected: nobody may be there to answer.
        {1, false, 1, false},
        {1, false, 2, false},
        // A shell's, a script's or a terminal's console stays open after the program.
        {2, true, 1, false},
        {2, true, 2, false},
        {3, true, 2, false},
        {2, false, 2, false},
        // No console at all.
        {0, false, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(waitsForEnter({c.processes, c.inputIsConsole}, c.status), c.waits)
            << c.processes << " processes, input " << (c.inputIsConsole ? "" : "not ")
            << "a console, status " << c.status;
    }
}

TEST(AsksForFiles, OnlyWhenStartedWithoutFilesInAConsoleOfItsOwn) {
    struct Case {
        unsigned processes;
        bool inputIsConsole;
        std::size_t inputs;
        bool asks;
    };
    const Case cases[] = {
        // The Start menu's item, a double-click on the program.
        {1, true, 0, true},
        // Files dropped on it.
        {1, true, 2, false},
        // A command prompt's console, whose user reads the usage there.
        {2, true, 0, false},
        // Standard input redirected: nobody may be there to choose.
        {1, false, 0, false},
        {0, false, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asksForFiles({c.processes, c.inputIsConsole}, c.inputs), c.asks)
            << c.processes << " processes, input " << (c.inputIsConsole ? "" : "not ")
            << "a console, " << c.inputs << " inputs";
    }
}

}  // namespace
}  // namespace dump2obj
