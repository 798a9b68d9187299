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

// Follows the cannot-open line of an argument that begins with a dash, and is told again for each
// such argument. A run given both "-v" and "--help" therefore prints it twice.
const std::string usageHint = "dump2obj: dump2obj takes no options; usage: dump2obj FILE...\n";

// Gives one material's MTL block byte for byte. The name must already have its full stops
// replaced, and the grey is text, so "0.5" has to match exactly as written. g ends in a newline,
// which is why Ka, Kd and Ks each close their own line: "0.5" gives "Ka 0.5 0.5 0.5" and the same
// after Kd and Ks.
std::string greyMaterial(const std::string& name, const std::string& grey) {
    std::string g = grey + " " + grey + " " + grey + "\n";
    return "newmtl mat_" + name + "\nKa " + g + "Kd " + g + "Ks " + g +
           "Ns 0\nmap_Kd baseTex.tif\n";
}

// An input and the exact text of both outputs when that input is called cube.txt. The name matters
// because the OBJ's first line holds it; a test with another file name compares against golden()
// instead.
struct Golden {
    std::string input;
    std::string obj;
    std::string mtl;
};

// The smallest ordinary input: a name, a count, then five numbers a point. The first three become
// a "v" line and the last two a "vt" line, so "1 0 0 1 0" gives "v 1 0 0" and "vt 1 0".
const Golden cube{"Cube 3\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n",
                  "mtllib cube_txt.mtl\ng Cube\nusemtl mat_Cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                  "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3 \n\n",
                  greyMaterial("Cube", "0")};

// Body.001 comes twice with Wheel between. Both parts land in one group at the place of the first,
// so indices follow the output's order and not the input's: the second triangle of Body_001 gets 4
// to 6, and Wheel, though read before it, gets 7 to 10. The line breaks and double spaces between
// values vary, and change nothing in the output.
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
const Golden chair{"",
                   "mtllib cube_txt.mtl\ng Seat_001\nusemtl mat_Seat_001\n"
                   "v -0.5 0.45 -0.5\nv 0.5 0.45 -0.5\nv 0.5 0.45 0.5\nv -0.5 0.45 0.5\n"
                   "v 0.5 0.45 0.5\nv 0.5 1.2 0.5\nv -0.5 1.2 0.5\n"
                   "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.25 0.5\nvt 0.25 1\nvt 0.75 1\n"
                   "f 1/1 2/2 3/3 4/4 \nf 5/5 6/6 7/7 \n\n"
                   "g Leg\nusemtl mat_Leg\n"
                   "v -0.5 0 -0.5\nv -0.45 0 -0.5\nv -0.45 0.45 -0.5\nv -0.5 0.45 -0.5\n"
                   "vt 0 0\nvt 0.1 0\nvt 0.1 1\nvt 0 1\nf 8/8 9/9 10/10 11/11 \n\n",
                   greyMaterial("Seat_001", "0") + greyMaterial("Leg", "0.5")};

// The golden OBJ as written for an input whose MTL is mtlName.
std::string golden(const Golden& g, const std::string& mtlName) {
    // The tail starts at the first newline and keeps it, so only the text of the mtllib line is
    // exchanged: "mtllib model_txt.mtl" is followed by "\ng Cube" and the rest unchanged.
    return "mtllib " + mtlName + g.obj.substr(g.obj.find('\n'));
}

// The full contract of a run without problems: status 0, progress on standard output, nothing on
// standard error, both files byte for byte, and no other file left behind.
TEST(Cli, WritesTheExpectedFilesAndProgress) {
    std::string example = readFile(fs::path(DUMP2OBJ_SOURCE_DIR) / "examples/chair.txt");
    // Each Golden is taken by value because the loop may fill in its input. Inside the loop the
    // variable hides the function of the same name.
    for (Golden golden : {cube, typical, chair}) {
        // chair carries no input text of its own, so the example file on disk is what gets
        // converted, and an edit to that file must be matched in chair's expected outputs.
        if (golden.input.empty()) golden.input = example;
        ScratchDir dir;
        writeFile(dir.path / "cube.txt", golden.input);
        RunResult run = runConverter(dir.path, {"cube.txt"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, progressFor("cube_txt.obj"));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(dir.path / "cube_txt.obj"), golden.obj);
        EXPECT_EQ(readFile(dir.path / "cube_txt.mtl"), golden.mtl);
        // The listing shows hidden names too, so a temporary file left over would make this fail.
        // Names are in byte order, where "." comes before "_".
        EXPECT_EQ(listFiles(dir.path),
                  (std::vector<std::string>{"cube.txt", "cube_txt.mtl", "cube_txt.obj"}));
    }
}

// Expected texts are computed from each example by the reference code, so an example can change
// without any golden text being edited here.
TEST(Cli, ConvertsEveryShippedExampleCleanlyAsTheReferenceDoes) {
    for (std::string name : {"chair", "car", "signpost"}) {
        std::string text = readFile(fs::path(DUMP2OBJ_SOURCE_DIR) / "examples" / (name + ".txt"));
        // An empty example would leave next to nothing to compare, so the test stops here.
        ASSERT_FALSE(text.empty()) << name;
        ScratchDir dir;
        writeFile(dir.path / (name + ".txt"), text);
        RunResult run = runConverter(dir.path, {name + ".txt"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.err, "") << name;
        reference::Dump expected = reference::read(text);
        EXPECT_EQ(readFile(dir.path / (name + "_txt.obj")),
                  reference::objText(expected, name + "_txt.mtl"));
        EXPECT_EQ(readFile(dir.path / (name + "_txt.mtl")), reference::mtlText(expected));
    }
}

TEST(Cli, NamesTheOutputsAfterTheInputBesideIt) {
    // obj and mtl are paths as the program shows them, with the folder just as the user typed it.
    // mtlName is the bare file name, since the OBJ refers to an MTL lying beside it.
    struct Case {
        std::string input, obj, mtl, mtlName;
    };
    // Full stops turn into underscores in the file name alone: "data/v1.2/model.txt" keeps "v1.2"
    // but gives "model_txt". Arguments with leading dashes are ordinary names when such a file
    // exists. In the last case 247 letters and the 8 of "_txt.obj" make 255, which leaves no room
    // for a temporary name formed by lengthening the output's.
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
        {"-x", "-x.obj", "-x.mtl", "-x.mtl"},
        {"--help", "--help.obj", "--help.mtl", "--help.mtl"},
        // Outputs of 255 bytes, the longest file name most file systems take.
        {std::string(247, 'n') + ".txt", std::string(247, 'n') + "_txt.obj",
         std::string(247, 'n') + "_txt.mtl", std::string(247, 'n') + "_txt.mtl"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // For a name without a folder the parent is the scratch directory itself, and
        // create_directories accepts one that exists.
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

// Status 1 is for a run with nothing to do, apart from the 2 of a run that met a problem. The
// usage text goes to standard output and ends without a newline.
TEST(Cli, WithoutArgumentsPrintsUsageAndTouchesNothing) {
    ScratchDir dir;
    RunResult run = runConverter(dir.path, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Drag and drop a file to execute the utility.");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(listFiles(dir.path).empty());
}

// The bad argument stands first and a good one after it, so the test sees both that the run
// continues and that a later success does not reset the status from 2.
TEST(Cli, AnUnreadableInputGivesNoOutputsAndTheRunGoesOn) {
    struct Case {
        std::string arg, diagnostic;
    };
    // An empty argument is a path like the others, hence nothing between the two colons. "-" does
    // not mean standard input: it is looked up as a file of that name.
    const Case cases[] = {
        {"missing.txt", "dump2obj: missing.txt: cannot open: No such file or directory\n"},
        {"", "dump2obj: : cannot open: No such file or directory\n"},
        {"folder.d", "dump2obj: folder.d: holds no .txt file\n"},
        // Still paths, whatever the reason they fail; a hint follows for the option-minded.
        {"--help", "dump2obj: --help: cannot open: No such file or directory\n" + usageHint},
        {"-", "dump2obj: -: cannot open: No such file or directory\n" + usageHint},
        // A folder that exists is no option: no hint.
        {"-folder.d", "dump2obj: -folder.d: holds no .txt file\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // Both folders are made for every case, though only two cases name one, so that a single
        // expected listing serves them all.
        fs::create_directory(dir.path / "folder.d");
        fs::create_directory(dir.path / "-folder.d");
        writeFile(dir.path / "good.txt", cube.input);
        RunResult run = runConverter(dir.path, {c.arg, "good.txt"});
        EXPECT_EQ(run.status, 2) << c.arg;
        EXPECT_EQ(run.err, c.diagnostic);
        EXPECT_EQ(run.out, progressFor("good_txt.obj"));
        EXPECT_EQ(listFiles(dir.path),
                  (std::vector<std::string>{"-folder.d", "folder.d", "good.txt", "good_txt.mtl",
                                            "good_txt.obj"}));
    }
}

// A dropped folder: its dumps, in byte order, one level deep, each as if given in its place.
TEST(Cli, AFolderConvertsTheDumpsDirectlyInIt) {
    // shownFolder is the prefix the progress lines put before a file's name: a slash is added only
    // if the argument does not end in one, so "d" gives "d/" while "./d//" stays as typed.
    struct Case {
        std::string folderArgument, shownFolder;
    };
    const Case cases[] = {{"d", "d/"}, {"d/", "d/"}, {"./d//", "./d//"}, {"link", "link/"}};
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::create_directories(dir.path / "d" / "sub");
        writeFile(dir.path / "first.txt", cube.input);
        // Written before a.TXT yet expected after it, so the order cannot come from when the files
        // were made. The upper-case ending shows that .TXT counts as .txt; notes.md and sub/c.txt
        // must be passed over.
        writeFile(dir.path / "d" / "b.txt", cube.input);
        writeFile(dir.path / "d" / "a.TXT", typical.input);
        writeFile(dir.path / "d" / "notes.md", cube.input);
        writeFile(dir.path / "d" / "sub" / "c.txt", cube.input);
        writeFile(dir.path / "last.txt", cube.input);
        fs::create_directory_symlink("d", dir.path / "link");
        RunResult run = runConverter(dir.path, {"first.txt", c.folderArgument, "last.txt"});
        EXPECT_EQ(run.status, 0) << c.folderArgument;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, progressFor("first_txt.obj") + progressFor(c.shownFolder + "a_TXT.obj") +
                               progressFor(c.shownFolder + "b_txt.obj") +
                               progressFor("last_txt.obj"));
        // Read through the real folder even when the argument was the link, so outputs must land
        // in the folder the link leads to. "sub" holds its input alone.
        EXPECT_EQ(listFiles(dir.path / "d"),
                  (std::vector<std::string>{"a.TXT", "a_TXT.mtl", "a_TXT.obj", "b.txt", "b_txt.mtl",
                                            "b_txt.obj", "notes.md", "sub", "sub/c.txt"}));
        // name is a char pointer here, hence the conversion to std::string before an ending is
        // added.
        for (const auto& [name, input] :
             {std::pair{"a_TXT", typical.input}, {"b_txt", cube.input}}) {
            const reference::Dump expected = reference::read(input);
            EXPECT_EQ(readFile(dir.path / "d" / (std::string(name) + ".obj")),
                      reference::objText(expected, std::string(name) + ".mtl"));
            EXPECT_EQ(readFile(dir.path / "d" / (std::string(name) + ".mtl")),
                      reference::mtlText(expected));
        }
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
        // The reference reads the same broken text, so this also fixes how much of the input
        // before the problem must reach the outputs.
        reference::Dump expected = reference::read(c.text);
        EXPECT_EQ(readFile(dir.path / "model_txt.obj"),
                  reference::objText(expected, "model_txt.mtl"));
        EXPECT_EQ(readFile(dir.path / "model_txt.mtl"), reference::mtlText(expected));
    }
}

// Both temporary files are written before either is renamed: the OBJ's rename fails, and the
// MTL is not renamed either.
TEST(Cli, AnOutputThatCannotBeReplacedLeavesBothAsTheyWere) {
    ScratchDir dir;
    writeFile(dir.path / "model.txt", cube.input);
    fs::create_directory(dir.path / "model_txt.obj");
    // A file cannot be renamed onto a directory, which makes the last step fail. The file inside
    // shows that the directory is not emptied or removed to make way.
    writeFile(dir.path / "model_txt.obj/keep", "kept");
    writeFile(dir.path / "model_txt.mtl", "earlier mtl");
    RunResult run = runConverter(dir.path, {"model.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: model_txt.obj: cannot write: Is a directory; model_txt.mtl left "
              "as it was too\n");
    // Both stages are announced, as the failure comes only once both texts are written; the line
    // that would report the MTL's success is absent.
    EXPECT_EQ(run.out,
              "Outputting obj file to model_txt.obj\nOutput of obj file successful.\n "
              "Outputting mtl file.\n");
    EXPECT_EQ(readFile(dir.path / "model_txt.mtl"), "earlier mtl");
    EXPECT_EQ(listFiles(dir.path),
              (std::vector<std::string>{"model.txt", "model_txt.mtl", "model_txt.obj",
                                        "model_txt.obj/keep"}));
}

// A write past the file-size limit fails like any other, rather than the
// default action of SIGXFSZ ending the run; the MTL is not written for an OBJ that failed.
TEST(Cli, AFailedWriteLeavesTheEarlierOutputsAsTheyWere) {
    ScratchDir dir;
    std::string big = "A 1000";
    // A thousand points exceed the limit however short their numbers print: even "v 0 0 0" with
    // its newline is 8 bytes, so the "v" lines alone take 8000 of the 4096 allowed.
    for (int i = 0; i < 1000; ++i) big += " 0.123456 1.5 -2.25 0.5 0.75";
    writeFile(dir.path / "model.txt", big);
    writeFile(dir.path / "model_txt.obj", "earlier obj");
    writeFile(dir.path / "model_txt.mtl", "earlier mtl");
    writeFile(dir.path / "cube.txt", cube.input);
    RunResult run = runConverter(dir.path, {"model.txt", "cube.txt"}, [] {
        // An ignored signal stays ignored across exec. Without this reset, a test run started with
        // SIGXFSZ ignored would pass even if the program did nothing about the signal itself.
        signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limit are equal, so an unprivileged program cannot raise its own. The
        // cube's outputs fit well below it, which lets the second input succeed.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: model_txt.obj: cannot write: File too large; model_txt.mtl "
              "left as it was too\n");
    // The OBJ is announced but its success is not, and the MTL is not mentioned at all, unlike a
    // failure at the rename.
    EXPECT_EQ(run.out, "Outputting obj file to model_txt.obj\n" + progressFor("cube_txt.obj"));
    EXPECT_EQ(readFile(dir.path / "model_txt.obj"), "earlier obj");
    EXPECT_EQ(readFile(dir.path / "model_txt.mtl"), "earlier mtl");
    EXPECT_EQ(readFile(dir.path / "cube_txt.obj"), golden(cube, "cube_txt.mtl"));
    EXPECT_EQ(listFiles(dir.path),
              (std::vector<std::string>{"cube.txt", "cube_txt.mtl", "cube_txt.obj", "model.txt",
                                        "model_txt.mtl", "model_txt.obj"}));
}

TEST(Cli, ConvertsEachArgumentOnItsOwnInOrder) {
    ScratchDir dir;
    writeFile(dir.path / "a.txt", "A 2 1 1 1 1 1 2 2 2 2 2");
    writeFile(dir.path / "b.txt", "B 1 3 3 3 3 3");
    writeFile(dir.path / "bad.txt", "C 1 x");
    fs::create_directory(dir.path / "dir");
    // Reading a process's own memory at offset 0 fails with EIO.
    fs::create_symlink("/proc/self/mem", dir.path / "mem.txt");
    // A count of 0 is valid, so the only problem this input can give is the directory standing at
    // its OBJ's path.
    writeFile(dir.path / "blocked.txt", "D 0");
    fs::create_directory(dir.path / "blocked_txt.obj");
    RunResult run = runConverter(dir.path, {"dir", "a.txt", "missing", "-v", "bad.txt", "mem.txt",
                                            "--help", "blocked.txt", "b.txt", "a.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "dump2obj: dir: holds no .txt file\n"
              "dump2obj: missing: cannot open: No such file or directory\n"
              "dump2obj: -v: cannot open: No such file or directory\n" +
                  usageHint +
                  "dump2obj: bad.txt:1: expected a number, found \"x\"\n"
                  "dump2obj: mem.txt: cannot read: Input/output error\n"
                  "dump2obj: --help: cannot open: No such file or directory\n" +
                  usageHint +
                  "dump2obj: blocked_txt.obj: cannot write: Is a directory; blocked_txt.mtl left "
                  "as it was too\n");
    // Inputs that cannot be opened or read show no progress, mem.txt among them though it opens,
    // while bad.txt shows that of a full conversion. a.txt is given twice and converted twice, the
    // second time over its own outputs.
    EXPECT_EQ(run.out, progressFor("a_txt.obj") + progressFor("bad_txt.obj") +
                           "Outputting obj file to blocked_txt.obj\nOutput of obj file "
                           "successful.\n Outputting mtl file.\n" +
                           progressFor("b_txt.obj") + progressFor("a_txt.obj"));
    // The point count picks the element: one point gives "p" with no texture index, two give "l",
    // three or more give "f" as in the golden texts.
    EXPECT_NE(readFile(dir.path / "b_txt.obj").find("p 1 \n"), std::string::npos);
    EXPECT_NE(readFile(dir.path / "a_txt.obj").find("l 1/1 2/2 \n"), std::string::npos);
    // C's only point breaks off at its first number, so the group keeps its heading and material
    // but has no vertices or element.
    EXPECT_EQ(readFile(dir.path / "bad_txt.obj"), "mtllib bad_txt.mtl\ng C\nusemtl mat_C\n\n");
}

// The OBJ replaces what is at its path, the MTL is new.
TEST(Cli, AReplacedOutputKeepsItsPermissionsAndANewOneGetsThoseOfNewFiles) {
    enum class Earlier { none, file, link };
    struct Case {
        Earlier earlier;
        mode_t earlierMode, mask, objMode;
    };
    // A new file gets 0666 less the mask: 027 leaves 0640. A replaced file keeps its mode whatever
    // the mask, so 0751 survives 077, but loses the set-user-ID bit: 04755 becomes 0755. Mode 0400
    // is no obstacle, because a rename needs write permission on the folder, not on the file. A
    // link counts as no earlier file: 0666 less 022 gives 0644, not its target's 0600.
    const Case cases[] = {
        {Earlier::none, 0, 022, 0644},     {Earlier::none, 0, 027, 0640},
        {Earlier::none, 0, 0, 0666},       {Earlier::file, 0600, 022, 0600},
        {Earlier::file, 0400, 0, 0400},    {Earlier::file, 0751, 077, 0751},
        {Earlier::file, 04755, 022, 0755}, {Earlier::link, 0600, 022, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.earlier) << " " << std::oct
                                        << c.earlierMode << " " << c.mask);
        ScratchDir dir;
        writeFile(dir.path / "model.txt", cube.input);
        const fs::path earlier =
            dir.path / (c.earlier == Earlier::link ? "linked" : "model_txt.obj");
        if (c.earlier != Earlier::none) {
            writeFile(earlier, "earlier");
            fs::permissions(earlier, static_cast<fs::perms>(c.earlierMode));
        }
        if (c.earlier == Earlier::link) fs::create_symlink("linked", dir.path / "model_txt.obj");
        RunResult run = runConverter(dir.path, {"model.txt"}, [&c] { umask(c.mask); });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(readFile(dir.path / "model_txt.obj"), golden(cube, "model_txt.mtl"));
        // symlink_status does not follow links, so a link still standing at the path would show as
        // one instead of passing for the regular file it leads to.
        const fs::file_status obj = fs::symlink_status(dir.path / "model_txt.obj");
        EXPECT_EQ(obj.type(), fs::file_type::regular);
        EXPECT_EQ(obj.permissions(), static_cast<fs::perms>(c.objMode));
        EXPECT_EQ(fs::status(dir.path / "model_txt.mtl").permissions(),
                  static_cast<fs::perms>(0666 & ~c.mask));
        // The link itself was replaced; writing through it would have changed the target's text.
        if (c.earlier == Earlier::link) {
            EXPECT_EQ(readFile(earlier), "earlier");
            EXPECT_EQ(fs::status(earlier).permissions(), static_cast<fs::perms>(c.earlierMode));
        }
    }
}

// Other hidden files, among them ones named as temporary files are, stay as they are.
TEST(Cli, HiddenFilesBesideTheOutputsAreLeftAlone) {
    // Each file holds its own name as its text, so a file overwritten or swapped with another
    // shows up below.
    const std::vector<std::string> hidden{".model_txt.obj.tmp", ".abcdefghijkl.tmp", ".x"};
    ScratchDir dir;
    writeFile(dir.path / "model.txt", cube.input);
    for (const std::string& name : hidden) writeFile(dir.path / name, name);
    // The input is given twice so that the second conversion replaces outputs that exist, and the
    // listing then covers leftovers of both ways of putting a file in place.
    RunResult run = runConverter(dir.path, {"model.txt", "model.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.path / "model_txt.obj"), golden(cube, "model_txt.mtl"));
    for (const std::string& name : hidden) EXPECT_EQ(readFile(dir.path / name), name);
    EXPECT_EQ(listFiles(dir.path),
              (std::vector<std::string>{".abcdefghijkl.tmp", ".model_txt.obj.tmp", ".x",
                                        "model.txt", "model_txt.mtl", "model_txt.obj"}));
}

}  // namespace
