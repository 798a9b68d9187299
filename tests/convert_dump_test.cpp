// The conversion the program and the page share, with sinks that record what it asks of them:
// where it stops when the input or an output fails, and what it tells.
#include "conversion/convert_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace dump2obj {
namespace {

// A dump of one triangle, and one whose fourth number is no number.
constexpr std::string_view triangle = "A 3 1 1 1 1 1 2 2 2 2 2 3 3 3 3 3\n";
constexpr std::string_view damaged = "A 3 1 1 1 x 1 2 2 2 2 2 3 3 3 3 3\n";

struct Case {
    const char* what;
    std::string_view dump;
    bool readFails;
    const char* failingStep;  // "obj.open", "obj.close", "mtl.open", "mtl.close" or ""
    const char* steps;        // what the conversion asked, in order
    const char* problems;
    bool clean;
};

TEST(ConvertDump, StopsWhereTheInputOrAnOutputFailsAndTellsWhy) {
    const Case cases[] = {
        {"a clean dump", triangle, false, "",
         "finish obj.open obj.write obj.close mtl.open mtl.write mtl.close ", "", true},
        {"a syntax error still writes both", damaged, false, "",
         "finish obj.open obj.write obj.close mtl.open mtl.write mtl.close ",
         "d.txt:1: expected a number, found \"x\"\n", false},
        {"a failed read opens no output", triangle, true, "", "finish ",
         "d.txt: cannot read: gone\n", false},
        {"an OBJ that cannot be made", triangle, false, "obj.open", "finish obj.open ", "", false},
        {"an OBJ that cannot be closed", triangle, false, "obj.close",
         "finish obj.open obj.write obj.close ", "", false},
        {"an MTL that cannot be made", triangle, false, "mtl.open",
         "finish obj.open obj.write obj.close mtl.open ", "", false},
        {"an MTL that cannot be closed", triangle, false, "mtl.close",
         "finish obj.open obj.write obj.close mtl.open mtl.write mtl.close ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string steps, problems, obj;
        std::string_view rest = c.dump;
        const DumpInput input{[&](char* buffer, std::size_t size) -> std::ptrdiff_t {
                                  if (c.readFails) return -1;
                                  const std::size_t n = std::min(size, rest.size());
                                  std::memcpy(buffer, rest.data(), n);
                                  rest.remove_prefix(n);
                                  return static_cast<std::ptrdiff_t>(n);
                              },
                              [&] { steps += "finish "; }, [] { return std::string("gone"); }};
        const auto step = [&](std::string name) {
            return [&steps, &c, name] {
                steps += name + " ";
                return name != c.failingStep;
            };
        };
        // Each output's text is noted once, where its first piece comes.
        const auto written = [&](std::string name, std::string* text) {
            return [&steps, name, text](std::string_view piece) {
                if (!steps.ends_with(name + " ")) steps += name + " ";
                if (text) *text += piece;
            };
        };
        const OutputSink objSink{step("obj.open"), written("obj.write", &obj), step("obj.close")};
        const OutputSink mtlSink{step("mtl.open"), written("mtl.write", nullptr),
                                 step("mtl.close")};
        const bool clean =
            convertDump("d.txt", "d_txt.mtl", input, objSink, mtlSink,
                        [&problems](std::string_view text) { (problems += text) += "\n"; }, {});
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(problems, c.problems);
        EXPECT_EQ(clean, c.clean);
        if (steps.find("obj.write") != std::string::npos) {
            EXPECT_TRUE(obj.starts_with("mtllib d_txt.mtl")) << obj.substr(0, 40);
        }
    }
}

}  // namespace
}  // namespace dump2obj
