// When the Windows program waits for Enter before its console window closes.
#include "main/own_window.h"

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

}  // namespace
}  // namespace dump2obj
