// A produced OBJ and MTL as an independent OBJ reader sees them.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include "reference.h"
#include "run_converter.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The element lines a reader sees for one object: faces, lines and points.
struct Elements {
    std::vector<std::size_t> faces, lines;
    std::size_t points = 0;
    std::vector<int> vertexNumbers;  // every corner, in order: faces, then lines, then points
};

Elements expectedElements(const reference::Object& object, int& nextVertex) {
    Elements elements;
    for (const auto& part : object.parts) {
        if (part.size() >= 3) elements.faces.push_back(part.size());
        if (part.size() == 2) elements.lines.push_back(2);
        if (part.size() == 1) ++elements.points;
    }
    // A reader lists the corners of each kind of element together.
    for (std::size_t kind : {3u, 2u, 1u}) {
        int vertex = nextVertex;
        for (const auto& part : object.parts) {
            const auto size = static_cast<int>(part.size());
            if ((kind == 3 && size >= 3) || static_cast<std::size_t>(size) == kind)
                for (int i = 0; i < size; ++i) elements.vertexNumbers.push_back(vertex + i);
            vertex += size;
        }
    }
    for (const auto& part : object.parts) nextVertex += static_cast<int>(part.size());
    return elements;
}

Elements loadedElements(const tinyobj::shape_t& shape) {
    Elements elements;
    for (unsigned char n : shape.mesh.num_face_vertices) elements.faces.push_back(n);
    for (int n : shape.lines.num_line_vertices)
        elements.lines.push_back(static_cast<std::size_t>(n));
    elements.points = shape.points.indices.size();
    for (const tinyobj::index_t& corner : shape.mesh.indices) {
        EXPECT_EQ(corner.vertex_index, corner.texcoord_index);
        elements.vertexNumbers.push_back(corner.vertex_index + 1);
    }
    for (const tinyobj::index_t& corner : shape.lines.indices) {
        EXPECT_EQ(corner.vertex_index, corner.texcoord_index);
        elements.vertexNumbers.push_back(corner.vertex_index + 1);
    }
    for (const tinyobj::index_t& corner : shape.points.indices)
        elements.vertexNumbers.push_back(corner.vertex_index + 1);
    return elements;
}

TEST(ObjReader, LoadsGroupsMaterialsElementsAndSharedIndices) {
    // Five objects, some in several blocks, with a full stop in a directory name.
    // Blocks of one and two entries are points and lines, and an empty block is
    // no element. The reader keeps an object of lines and points alone only when
    // it comes last, so Wire does.
    const std::string text =
        "Seat.001 4 0 0 0 0 0 1 0 0 1 0 1 1 0 1 1 0 1 0 0 1\n"
        "Leg 3 0 0 0 0 0 0 -1 0 0 1 0.1 -1 0 1 1\n"
        "Back 3 0 1 0 0 0 1 1 0 1 0 1 2 0 1 1\n"
        "Seat.001 3 2 2 2 0.5 0.5 3 3 3 0.25 0.75 4 4 4 1 1\n"
        "Arm 5 1 1 1 0 0 2 1 1 1 0 2 2 1 1 1 1 2 1 0 1 1 1.5 1 0.5 0.5\n"
        "Seat.001 2 5 5 5 0 0 6 6 6 1 1\n"
        "Leg 1 7 7 7 0.5 0.5\n"
        "Back 0\n"
        "Wire 2 8 8 8 0 0 9 9 9 1 1\n"
        "Wire 0\n"
        "Wire 1 10 10 10 1 0\n";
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
    EXPECT_EQ(warn, "");

    reference::Dump dump = reference::read(text);
    const std::size_t objects = dump.objects.size();
    ASSERT_EQ(shapes.size(), objects);
    ASSERT_EQ(materials.size(), objects);
    int nextVertex = 1;
    for (std::size_t i = 0; i < objects; ++i) {
        const reference::Object& object = dump.objects[i];
        const tinyobj::shape_t& shape = shapes[i];
        EXPECT_EQ(shape.name, object.name);
        Elements expected = expectedElements(object, nextVertex);
        Elements loaded = loadedElements(shape);
        EXPECT_EQ(loaded.faces, expected.faces) << object.name;
        EXPECT_EQ(loaded.lines, expected.lines) << object.name;
        EXPECT_EQ(loaded.points, expected.points) << object.name;
        EXPECT_EQ(loaded.vertexNumbers, expected.vertexNumbers) << object.name;

        const tinyobj::material_t& material = materials[i];
        if (!shape.mesh.material_ids.empty())
            EXPECT_EQ(shape.mesh.material_ids[0], static_cast<int>(i));
        EXPECT_EQ(material.name, "mat_" + object.name);
        const double grey = static_cast<double>(i) / static_cast<double>(objects);
        for (double channel : material.diffuse) EXPECT_NEAR(channel, grey, 1e-6);
        EXPECT_EQ(material.diffuse_texname, "baseTex.tif");
    }
    const auto vertices = static_cast<std::size_t>(nextVertex - 1);
    EXPECT_EQ(attrib.vertices.size(), 3 * vertices);
    EXPECT_EQ(attrib.texcoords.size(), 2 * vertices);
}

}  // namespace
