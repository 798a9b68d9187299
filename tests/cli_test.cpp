// The program as its users meet it: the real binary, real files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "reference.h"
#include "run_converter.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const std::string mtlMessage = "Output of mtl file successful.\n";

std::string greyMaterial(const std::string& name, const std::string& grey) {
    std::string g = grey + " " + grey + " " + grey + "\n";
    return "newmtl mat_" + name + "\nKa " + g + "Kd " + g + "Ks " + g +
           "Ns 0\nmap_Kd baseTex.tif\n";
}

struct Golden {
    std::string input;
    std::string obj;
    std::string mtl;
};

const Golden cube{
    "Cube 3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n",
    "mtllib cube_txt.mtl\ng Cube\nusemtl mat_Cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3 \n\n",
    greyMaterial("Cube", "0")};

const Golden typical{
    "Body.001\n3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n"
    "Wheel 4 0 0 1 0 0  1 0 1 1 0  1 1 1 1 1  0 1 1 0 1\n"
    "Body.001\n3\n1 1 0 1 1\n0 1 0 0 1\n1 0 0 1 0\n",
    "mtllib cube_txt.mtl\ng Body_001\nusemtl mat_Body_001\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 0 1 0\nv 1 0 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 0 1\nvt 1 0\n"
    "f 1/1 2/2 3/3 \nf 4/4 5/5 6/6 \n\n"
    "g Wheel\nusemtl mat_Wheel\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 7/7 8/8 9/9 10/10 \n\n",
    greyMaterial("Body_001", "0") + greyMaterial("Wheel", "0.5")};

// The shipped example: Seat.001, Leg, then Seat.001 again.
const Golden chair{
    "",
    "mtllib cube_txt.mtl\ng Seat_001\nusemtl mat_Seat_001\n"
    "v -0.5 0.45 -0.5\nv 0.5 0.45 -0.5\nv 0.5 0.45 0.5\nv -0.5 0.45 0.5\n"
    "v 0.5 0.45 0.5\nv 0.5 1.2 0.5\nv -0.5 1.2 0.5\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.25 0.5\nvt 0.25 1\nvt 0.75 1\n"
    "f 1/1 2/2 3/3 4/4 \nf 5/5 6/6 7/7 \n\n"
    "g Leg\nusemtl mat_Leg\n"
    "v -0.5 0 -0.5\nv -0.45 0 -0.5\nv -0.45 0.45 -0.5\nv -0.5 0.45 -0.5\n"
    "vt 0 0\nvt 0.1 0\nvt 0.1 1\nvt 0 1\nf 8/8 9/9 10/10 11/11 \n\n",
    greyMaterial("Seat_001", "0") + greyMaterial("Leg", "0.5")};

TEST(Cli, WritesTheExpectedFilesAndProgress) {
    std::string example = readFile(fs::path(DUMP2OBJ_SOURCE_DIR) / "examples/chair.txt");
    for (Golden golden : {cube, typical, chair}) {
        if (golden.input.empty()) golden.input = example;
        ScratchDir dir;
        writeFile(dir.path / "cube.txt", golden.input);
        RunResult run = runConverter(dir.path, {"cube.txt"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, progressFor("cube_txt.obj"));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(dir.path / "cube_txt.obj"), golden.obj);
        EXPECT_EQ(readFile(dir.path / "cube_txt.mtl"), golden.mtl);
        EXPECT_EQ(listFiles(dir.path),
                  (std::vector<std::string>{"cube.txt", "cube_txt.mtl", "cube_txt.obj"}));
    }
}

TEST(Cli, NamesTheOutputsAfterTheInputBesideIt) {
    struct Case {
        std::string input, obj, mtl, mtlName;
    };
    const Case cases[] = {
        {"model.txt", "model_txt.obj", "model_txt.mtl", "model_txt.mtl"},
        {"model", "model.obj", "model.mtl", "model.mtl"},
        {"part.obj", "part_obj.obj", "part_obj.mtl", "part_obj.mtl"},
        {"data/v1.2/model.txt", "data/v1.2/model_txt.obj", "data/v1.2/model_txt.mtl",
         "model_txt.mtl"},
        {"./model.txt", "./model_txt.obj", "./model_txt.mtl", "model_txt.mtl"},
        {"my scans/chair v.2.txt", "my scans/chair v_2_txt.obj", "my scans/chair v_2_txt.mtl",
         "chair v_2_txt.mtl"},
        {"-x.txt", "-x_txt.obj", "-x_txt.mtl", "-x_txt.mtl"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::create_directories((dir.path / c.input).parent_path());
        writeFile(dir.path / c.input, cube.input);
        RunResult run = runConverter(dir.path, {c.input});
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_EQ(run.out, progressFor(c.obj)) << c.input;
        std::string obj = readFile(dir.path / c.obj);
        EXPECT_EQ(obj.substr(0, obj.find('\n')), "mtllib " + c.mtlName) << c.input;
        EXPECT_EQ(readFile(dir.path / c.mtl), cube.mtl) << c.input;
    }
}

TEST(Cli, WithoutArgumentsPrintsUsageAndTouchesNothing) {
    ScratchDir dir;
    RunResult run = runConverter(dir.path, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Drag and drop a file to execute the utility.");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(listFiles(dir.path).empty());
}

TEST(Cli, AnUnreadableInputGivesNoOutputsAndTheRunGoesOn) {
    struct Case {
        std::string arg, diagnostic;
    };
    const Case cases[] = {
        {"missing.txt", "dump2obj: missing.txt: cannot open: No such file or directory\n"},
        {"", "dump2obj: : cannot open: No such file or directory\n"},
        {"folder.d", "dump2obj: folder.d: cannot open: Is a directory\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::create_directory(dir.path / "folder.d");
        writeFile(dir.path / "good.txt", cube.input);
        RunResult run = runConverter(dir.path, {c.arg, "good.txt"});
        EXPECT_EQ(run.status, 2) << c.arg;
        EXPECT_EQ(run.err, c.diagnostic);
        EXPECT_EQ(run.out, progressFor("good_txt.obj"));
        EXPECT_EQ(listFiles(dir.path),
                  (std::vector<std::string>{"folder.d", "good.txt", "good_txt.mtl", "good_txt.obj"}));
    }
}

TEST(Cli, AMalformedInputKeepsWhatItHoldsAndIsTold) {
    struct Case {
        std::string text, diagnostic;
    };
    const Case cases[] = {
        {"A 2\n1 2 3 4 5\n1 2\n", "model.txt:3: expected a number, found end of input"},
        {"A 1 1 2 3 4 5\nB", "model.txt:2: expected a count, found end of input"},
        {"A x 1 2 3 4 5", "model.txt:1: expected a count, found \"x\""},
        {"A 2147483648", "model.txt:1: expected a count, found \"2147483648\""},
        {"A 2147483647\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n",
         "model.txt:4: expected a number, found end of input"},
        {"A 1 1 2 3 4 5 B 2 1 2 3 4 5\n1 2 3 4 1e\nA 1 2 3 4 5 6",
         "model.txt:2: expected a number, found \"1e\""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir.path / "model.txt", c.text);
        RunResult run = runConverter(dir.path, {"model.txt"});
        EXPECT_EQ(run.status, 2) << c.text;
        EXPECT_EQ(run.err, "dump2obj: " + c.diagnostic + "\n");
        EXPECT_EQ(run.out, progressFor("model_txt.obj"));
        reference::Dump expected = reference::read(c.text);
        EXPECT_EQ(readFile(dir.path / "model_txt.obj"), reference::objText(expected, "model_txt.mtl"));
        EXPECT_EQ(readFile(dir.path / "model_txt.mtl"), reference::mtlText(expected));
    }
}

TEST(Cli, AnOutputThatCannotBeWrittenIsToldAndTheOtherIsStillWritten) {
    ScratchDir dir;
    writeFile(dir.path / "model.txt", cube.input);
    fs::create_directory(dir.path / "model_txt.obj");
    writeFile(dir.path / "model_txt.obj/keep", "kept");
    RunResult run = runConverter(dir.path, {"model.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "dump2obj: model_txt.obj: cannot write: Is a directory\n");
    EXPECT_EQ(run.out, "Outputting obj file to model_txt.obj\n Outputting mtl file.\n" + mtlMessage);
    EXPECT_EQ(readFile(dir.path / "model_txt.mtl"), cube.mtl);
    EXPECT_EQ(listFiles(dir.path), (std::vector<std::string>{"model.txt", "model_txt.mtl",
                                                             "model_txt.obj", "model_txt.obj/keep"}));
}

TEST(Cli, AFailedWriteLeavesTheEarlierOutputsAsTheyWere) {
    ScratchDir dir;
    std::string big = "A 1000";
    for (int i = 0; i < 1000; ++i) big += " 0.123456 1.5 -2.25 0.5 0.75";
    writeFile(dir.path / "model.txt", big);
    writeFile(dir.path / "model_txt.obj", "earlier obj");
    RunResult run = runConverter(dir.path, {"model.txt"}, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "dump2obj: model_txt.obj: cannot write: File too large\n");
    EXPECT_EQ(readFile(dir.path / "model_txt.obj"), "earlier obj");
    EXPECT_EQ(listFiles(dir.path),
              (std::vector<std::string>{"model.txt", "model_txt.mtl", "model_txt.obj"}));
}

TEST(Cli, ConvertsEachArgumentOnItsOwnInOrder) {
    ScratchDir dir;
    writeFile(dir.path / "a.txt", "A 2 1 1 1 1 1 2 2 2 2 2");
    writeFile(dir.path / "b.txt", "B 1 3 3 3 3 3");
    writeFile(dir.path / "bad.txt", "C 1 x");
    fs::create_directory(dir.path / "dir");
    // Reading a process's own memory at offset 0 fails with EIO.
    fs::create_symlink("/proc/self/mem", dir.path / "mem.txt");
    writeFile(dir.path / "blocked.txt", "D 0");
    fs::create_directory(dir.path / "blocked_txt.obj");
    RunResult run = runConverter(dir.path, {"dir", "a.txt", "missing", "bad.txt", "mem.txt",
                                            "blocked.txt", "b.txt", "a.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: dir: cannot open: Is a directory\n"
              "dump2obj: missing: cannot open: No such file or directory\n"
              "dump2obj: bad.txt:1: expected a number, found \"x\"\n"
              "dump2obj: mem.txt: cannot read: Input/output error\n"
              "dump2obj: blocked_txt.obj: cannot write: Is a directory\n");
    EXPECT_EQ(run.out, progressFor("a_txt.obj") + progressFor("bad_txt.obj") +
                           "Outputting obj file to blocked_txt.obj\n Outputting mtl file.\n" +
                           mtlMessage + progressFor("b_txt.obj") + progressFor("a_txt.obj"));
    EXPECT_NE(readFile(dir.path / "b_txt.obj").find("p 1 \n"), std::string::npos);
    EXPECT_NE(readFile(dir.path / "a_txt.obj").find("l 1/1 2/2 \n"), std::string::npos);
    EXPECT_EQ(readFile(dir.path / "bad_txt.obj"), "mtllib bad_txt.mtl\ng C\nusemtl mat_C\n\n");
}

TEST(Cli, NewOutputsGetTheUsualPermissionsOfNewFiles) {
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        ScratchDir dir;
        writeFile(dir.path / "model.txt", cube.input);
        writeFile(dir.path / "model_txt.obj", "earlier");
        fs::permissions(dir.path / "model_txt.obj", fs::perms::owner_read);
        RunResult run = runConverter(dir.path, {"model.txt"}, [mask] { umask(mask); });
        EXPECT_EQ(run.status, 0);
        auto expected = static_cast<fs::perms>(0666 & ~mask);
        EXPECT_EQ(fs::status(dir.path / "model_txt.obj").permissions(), expected) << mask;
        EXPECT_EQ(fs::status(dir.path / "model_txt.mtl").permissions(), expected) << mask;
    }
}

}  // namespace
