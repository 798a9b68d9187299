// A produced OBJ and MTL as an independent OBJ reader sees them.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include "reference.h"
#include "run_converter.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

TEST(ObjReader, LoadsGroupsMaterialsAndSharedIndices) {
    // Four objects, one of them in two blocks, with a full stop in a directory name.
    const std::string text =
        "Seat.001 4 0 0 0 0 0 1 0 0 1 0 1 1 0 1 1 0 1 0 0 1\n"
        "Leg 3 0 0 0 0 0 0 -1 0 0 1 0.1 -1 0 1 1\n"
        "Back 3 0 1 0 0 0 1 1 0 1 0 1 2 0 1 1\n"
        "Seat.001 3 2 2 2 0.5 0.5 3 3 3 0.25 0.75 4 4 4 1 1\n"
        "Arm 5 1 1 1 0 0 2 1 1 1 0 2 2 1 1 1 1 2 1 0 1 1 1.5 1 0.5 0.5\n";
    ScratchDir dir;
    fs::create_directories(dir.path / "scans/v1.2");
    writeFile(dir.path / "scans/v1.2/chair.txt", text);
    ASSERT_EQ(runConverter(dir.path, {"scans/v1.2/chair.txt"}).status, 0);

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    std::string objPath = (dir.path / "scans/v1.2/chair_txt.obj").string();
    std::string baseDir = (dir.path / "scans/v1.2").string() + "/";
    ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, objPath.c_str(),
                                 baseDir.c_str(), false))
        << err;
    EXPECT_EQ(err, "");

    reference::Dump dump = reference::read(text);
    const std::size_t objects = dump.objects.size();
    ASSERT_EQ(shapes.size(), objects);
    ASSERT_EQ(materials.size(), objects);
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < objects; ++i) {
        const reference::Object& object = dump.objects[i];
        const tinyobj::shape_t& shape = shapes[i];
        EXPECT_EQ(shape.name, object.name);
        ASSERT_EQ(shape.mesh.num_face_vertices.size(), object.parts.size());
        for (std::size_t f = 0; f < object.parts.size(); ++f) {
            EXPECT_EQ(shape.mesh.num_face_vertices[f], object.parts[f].size());
            vertices += object.parts[f].size();
        }
        for (const tinyobj::index_t& corner : shape.mesh.indices)
            EXPECT_EQ(corner.vertex_index, corner.texcoord_index);
        ASSERT_FALSE(shape.mesh.material_ids.empty());
        const tinyobj::material_t& material = materials[shape.mesh.material_ids[0]];
        EXPECT_EQ(material.name, "mat_" + object.name);
        const double grey = static_cast<double>(i) / static_cast<double>(objects);
        for (double channel : material.diffuse) EXPECT_NEAR(channel, grey, 1e-6);
        EXPECT_EQ(material.diffuse_texname, "baseTex.tif");
    }
    EXPECT_EQ(attrib.vertices.size(), 3 * vertices);
    EXPECT_EQ(attrib.texcoords.size(), 2 * vertices);
}

}  // namespace
