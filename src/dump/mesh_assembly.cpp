#include "dump/mesh_assembly.h"

#include <utility>

namespace dump2obj {

std::vector<MeshObject> assembleMeshes(std::vector<DumpObject> objects) {
    std::vector<MeshObject> meshes;
    meshes.reserve(objects.size());
    std::uint64_t nextVertexNumber = 1;
    for (DumpObject& object : objects) {
        MeshObject mesh{std::move(object.name), std::move(object.positions),
                        std::move(object.texCoords), {}};
        mesh.faces.reserve(object.partSizes.size());
        for (std::uint32_t size : object.partSizes) {
            mesh.faces.push_back({nextVertexNumber, size});
            nextVertexNumber += size;
        }
        object.partSizes = {};
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

}  // namespace dump2obj
