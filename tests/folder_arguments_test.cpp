// Folders among the arguments, expanded into the dumps they hold.
#include <gtest/gtest.h>

#include "main/folder_arguments.h"

namespace {

using dump2obj::Argument;
using dump2obj::expandFolders;
using dump2obj::FolderListing;

// One call of expandFolders and the result it must give. In each row arguments and listings run
// side by side with the same length: listings[i] tells what was found at arguments[i].
struct Case {
    const char* what;
    std::vector<std::string> arguments;
    // std::nullopt marks an argument that is no folder and passes through as given, even "y.md" or
    // an empty one. A listing holds the names of the regular files, then those of the other files,
    // then an error text, empty when the folder could be listed.
    std::vector<std::optional<FolderListing>> listings;
    // In order, each a path and a message. The message is empty for a path to convert; otherwise
    // it tells why nothing is read there, as in {"empty", "holds no .txt file"}.
    std::vector<Argument> expected;
};

TEST(FolderArguments, AFolderStandsForItsDumpsInByteOrder) {
    // The names stand out of order and one lacks the suffix, so a plain copy would not pass: the
    // folder "d" has to give d/a.TXT, then d/b.txt, and nothing for notes.md.
    const FolderListing dropped{{"b.txt", "notes.md", "a.TXT"}, {}, ""};
    const Case cases[] = {
        {"files alone stay as given",
         {"x.txt", "y.md", ""},
         {std::nullopt, std::nullopt, std::nullopt},
         {{"x.txt", ""}, {"y.md", ""}, {"", ""}}},
        {"a folder between files",
         {"first.txt", "d", "last.txt"},
         {std::nullopt, dropped, std::nullopt},
         {{"first.txt", ""}, {"d/a.TXT", ""}, {"d/b.txt", ""}, {"last.txt", ""}}},
        {"any case of the suffix; nothing else ending like it",
         {"d"},
         {FolderListing{{"c.Txt", "b.tXT", "atxt", "a.txt.bak", ".txt", "e.tx", "txt"}, {}, ""}},
         {{"d/.txt", ""}, {"d/b.tXT", ""}, {"d/c.Txt", ""}}},
        // Byte order: capitals before small letters, UTF-8 after ASCII, digits as text.
        {"byte order of the names",
         {"d"},
         {FolderListing{{"é.txt", "b.txt", "B.txt", "10.txt", "9.txt", "_.txt"}, {}, ""}},
         {{"d/10.txt", ""},
          {"d/9.txt", ""},
          {"d/B.txt", ""},
          {"d/_.txt", ""},
          {"d/b.txt", ""},
          {"d/é.txt", ""}}},
        {"a folder that ends in a separator gets none added",
         {"d/", "/"},
         {FolderListing{{"a.txt"}, {}, ""}, FolderListing{{"r.txt"}, {}, ""}},
         {{"d/a.txt", ""}, {"/r.txt", ""}}},
        {"a folder without dumps is told in its place",
         {"a.txt", "empty", "notes", "b.txt"},
         {std::nullopt, FolderListing{{}, {}, ""}, FolderListing{{"notes.md", "txt.doc"}, {}, ""},
          std::nullopt},
         {{"a.txt", ""},
          {"empty", "holds no .txt file"},
          {"notes", "holds no .txt file"},
          {"b.txt", ""}}},
        {"a folder that cannot be listed is told why",
         {"locked", "a.txt"},
         {FolderListing{{}, {}, "Permission denied"}, std::nullopt},
         {{"locked", "cannot open: Permission denied"}, {"a.txt", ""}}},
        {"a FIFO, socket or device is passed over in its place; one without the suffix is not told",
         {"d"},
         {FolderListing{{"a.txt", "c.txt"}, {"b.txt", "zero.TXT", "socket"}, ""}},
         {{"d/a.txt", ""},
          {"d/b.txt", "passed over (not a regular file)"},
          {"d/c.txt", ""},
          {"d/zero.TXT", "passed over (not a regular file)"}}},
        {"a folder of such files alone holds no dump to convert",
         {"d"},
         {FolderListing{{}, {"b.txt"}, ""}},
         {{"d/b.txt", "passed over (not a regular file)"}}},
        {"the same folder twice gives its dumps twice",
         {"d", "d"},
         {FolderListing{{"a.txt"}, {}, ""}, FolderListing{{"a.txt"}, {}, ""}},
         {{"d/a.txt", ""}, {"d/a.txt", ""}}},
    };
    for (const Case& c : cases) {
        // The separator is fixed, so the expected paths are the same on every platform. EXPECT_EQ
        // lets the later rows run after a mismatch, and the text of what tells which row it was.
        EXPECT_EQ(expandFolders(c.arguments, c.listings, '/'), c.expected) << c.what;
    }
}

// The separator put between a folder and a name is the one given; a slash already there, which
// every platform has, is kept.
TEST(FolderArguments, TheSeparatorIsTheOneGivenUnlessTheFolderEndsInOne) {
    // A single dump gives a single path, so the rows below differ only in how folder and name are
    // joined.
    const FolderListing listing{{"a.txt"}, {}, ""};
    struct Join {
        std::string folder;
        char separator;
        std::string expected;
    };
    const Join joins[] = {
        {"scans", '\\', "scans\\a.txt"},
        {"C:\\scans", '\\', "C:\\scans\\a.txt"},
        {"scans/", '\\', "scans/a.txt"},
        {"scans", '/', "scans/a.txt"},
    };
    for (const Join& join : joins) {
        // The parentheses around the vector keep the comma inside its braces from splitting the
        // macro's arguments.
        EXPECT_EQ(expandFolders({join.folder}, {listing}, join.separator),
                  (std::vector<Argument>{{join.expected, ""}}))
            << join.folder;
    }
}

}  // namespace
