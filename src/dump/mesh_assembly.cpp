#include "dump/mesh_assembly.h"

#include <utility>

namespace dump2obj {

MeshFile assembleMeshes(DumpReadResult dump) {
    MeshFile file;
    dump.objects.drain([&file](DumpObject& object) {
        file.objects.push_back(MeshObject{std::move(object.name)});
    });
    dump.blocks.forEach([&file](const DumpBlock& block) {
        MeshObject& mesh = file.objects[block.object];
        ++mesh.faceCount;
        mesh.vertexCount += block.entryCount;
    });
    // Where each object's next face goes, and its next vertex number.
    std::vector<std::uint32_t> nextFace;
    std::vector<std::uint64_t> nextVertex;
    nextFace.reserve(file.objects.size());
    nextVertex.reserve(file.objects.size());
    std::uint32_t faces = 0;
    std::uint64_t vertices = 1;
    file.objects.forEach([&](MeshObject& mesh) {
        mesh.firstFace = faces;
        nextFace.push_back(faces);
        nextVertex.push_back(vertices);
        faces += mesh.faceCount;
        vertices += mesh.vertexCount;
    });
    file.faces.resize(faces);
    std::uint64_t firstEntry = 0;
    dump.blocks.drain([&](const DumpBlock& block) {
        file.faces[nextFace[block.object]++] = {nextVertex[block.object], firstEntry,
                                                block.entryCount};
        nextVertex[block.object] += block.entryCount;
        firstEntry += block.entryCount;
    });
    file.entries = std::move(dump.entries);
    return file;
}

}  // namespace dump2obj
