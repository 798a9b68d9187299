#include "wavefront/obj_writer.h"

#include <gtest/gtest.h>

namespace dump2obj {
namespace {

std::string objText(const SegmentedList<MeshObject>& meshes, std::string_view mtlName) {
    std::string text;
    writeObjFile([&](std::string_view piece) { text += piece; }, mtlName, meshes);
    return text;
}

std::string mtlText(const SegmentedList<MeshObject>& meshes) {
    std::string text;
    writeMtlFile([&](std::string_view piece) { text += piece; }, meshes);
    return text;
}

MeshObject named(std::string name) {
    return MeshObject{std::move(name), {}, {}, {}};
}

TEST(ObjWriter, FormatsEachKindOfLine) {
    MeshObject mesh{"Body_001",
                    {{0.1234567, 0.00001, -2}, {1234567, -0.0, 1e-310}},
                    {{0.5, 1}, {999999.5, 123456.5}},
                    {{1, 3}, {999998, 4}, {5, 0}, {18446744073709551610u, 2}, {7, 1},
                     {18446744073709551615u, 1}}};
    struct Case {
        void (*format)(const MeshObject&, std::ptrdiff_t, std::string&);
        std::ptrdiff_t index;
        std::string line;
    };
    const Case cases[] = {
        {formatVertexLine, 0, "v 0.123457 1e-05 -2\n"},
        {formatVertexLine, 1, "v 1.23457e+06 -0 1e-310\n"},
        {formatTexCoordLine, 0, "vt 0.5 1\n"},
        {formatTexCoordLine, 1, "vt 1e+06 123456\n"},
        {formatFaceLine, 0, "f 1/1 2/2 3/3 \n"},
        {formatFaceLine, 1, "f 999998/999998 999999/999999 1000000/1000000 1000001/1000001 \n"},
        {formatFaceLine, 2, ""},
        {formatFaceLine, 3, "l 18446744073709551610/18446744073709551610 "
                            "18446744073709551611/18446744073709551611 \n"},
        {formatFaceLine, 4, "p 7 \n"},
        {formatFaceLine, 5, "p 18446744073709551615 \n"},
    };
    for (const Case& c : cases) {
        std::string out = "before ";
        c.format(mesh, c.index, out);
        EXPECT_EQ(out, "before " + c.line);
    }
    std::string group;
    formatGroupLine(mesh, group);
    EXPECT_EQ(group, "g Body_001\n");
}

TEST(ObjWriter, RefusesAnInvalidIndex) {
    MeshObject mesh{"A", {{0, 0, 0}}, {{0, 0}}, {{1, 1}}};
    for (auto format : {formatVertexLine, formatTexCoordLine, formatFaceLine}) {
        for (std::ptrdiff_t index : {std::ptrdiff_t{-1}, std::ptrdiff_t{1}, std::ptrdiff_t{1} << 40}) {
            std::string out = "kept";
            testing::internal::CaptureStdout();
            format(mesh, index, out);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "An error has occurred: invalid index");
            EXPECT_EQ(out, "kept");
        }
    }
}

TEST(ObjWriter, WritesTheMaterialPathAsItStands) {
    EXPECT_EQ(objText({}, "my scans_txt.mtl"), "mtllib my scans_txt.mtl\n");
    EXPECT_EQ(mtlText({}), "");
}

TEST(ObjWriter, ClosesEveryObjectWithAnEmptyLine) {
    SegmentedList<MeshObject> meshes{named("A"), named("B")};
    meshes[0].faces.push_back({1, 0});
    EXPECT_EQ(objText(meshes, "m.mtl"),
              "mtllib m.mtl\ng A\nusemtl mat_A\n\ng B\nusemtl mat_B\n\n");
}

TEST(ObjWriter, WritesEachBlockAsTheElementItsVerticesMake) {
    MeshObject mesh = named("A");
    for (int i = 0; i < 6; ++i) {
        mesh.positions.push_back({double(i), 0, 0});
        mesh.texCoords.push_back({0, double(i)});
    }
    // Blocks of 2, 0, 1 and 3 entries, in that order.
    mesh.faces = {{1, 2}, {3, 0}, {3, 1}, {4, 3}};
    SegmentedList<MeshObject> meshes{mesh};
    EXPECT_EQ(objText(meshes, "m.mtl"),
              "mtllib m.mtl\ng A\nusemtl mat_A\n"
              "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\n"
              "vt 0 0\nvt 0 1\nvt 0 2\nvt 0 3\nvt 0 4\nvt 0 5\n"
              "l 1/1 2/2 \np 3 \nf 4/4 5/5 6/6 \n\n");
}

TEST(MtlWriter, StepsTheGreyFromBlackOncePerObject) {
    struct Case {
        std::size_t objects;
        std::vector<std::string> greys;
    };
    const Case cases[] = {
        {1, {"0"}},
        {3, {"0", "0.333333", "0.666667"}},
        {4, {"0", "0.25", "0.5", "0.75"}},
    };
    for (const Case& c : cases) {
        SegmentedList<MeshObject> meshes;
        std::string expected;
        for (std::size_t i = 0; i < c.objects; ++i) {
            meshes.push_back(named("o" + std::to_string(i)));
            const std::string& g = c.greys[i];
            std::string rgb = g + " " + g + " " + g + "\n";
            expected += "newmtl mat_o" + std::to_string(i) + "\nKa " + rgb + "Kd " + rgb +
                        "Ks " + rgb + "Ns 0\nmap_Kd baseTex.tif\n";
        }
        EXPECT_EQ(mtlText(meshes), expected);
    }
}

}  // namespace
}  // namespace dump2obj
