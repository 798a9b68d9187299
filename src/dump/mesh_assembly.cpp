#include "dump/mesh_assembly.h"

#include <utility>

namespace dump2obj {

SegmentedList<MeshObject> assembleMeshes(SegmentedList<DumpObject> objects) {
    SegmentedList<MeshObject> meshes;
    std::uint64_t nextVertexNumber = 1;
    objects.drain([&](DumpObject& object) {
        std::vector<Face> faces;
        faces.reserve(object.partSizes.size());
        for (std::uint32_t size : object.partSizes) {
            faces.push_back({nextVertexNumber, size});
            nextVertexNumber += size;
        }
        meshes.push_back({std::move(object.name), std::move(object.positions),
                          std::move(object.texCoords), std::move(faces)});
    });
    return meshes;
}

}  // namespace dump2obj
