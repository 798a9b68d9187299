#include "dump/mesh_assembly.h"

namespace dump2obj {

SegmentedList<MeshObject> assembleMeshes(SegmentedList<DumpObject> objects) {
    std::uint64_t nextVertexNumber = 1;
    objects.forEach([&nextVertexNumber](DumpObject& object) {
        for (Face& face : object.faces) {
            face.firstVertex = nextVertexNumber;
            nextVertexNumber += face.vertexCount;
        }
    });
    return objects;
}

}  // namespace dump2obj
