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
    // The faces are laid out object by object, and each object's vertices are numbered in
    // turn: while its faces are put in the list, an object's face count counts them again and
    // its vertex count holds the number of its next vertex.
    std::uint32_t faces = 0;
    std::uint64_t vertices = 0;
    file.objects.forEach([&](MeshObject& mesh) {
        mesh.firstFace = faces;
        faces += mesh.faceCount;
        mesh.faceCount = 0;
        const std::uint64_t count = mesh.vertexCount;
        mesh.vertexCount = vertices + 1;
        vertices += count;
    });
    file.faces.resize(faces + std::size_t{1});
    file.faces.back().firstVertex = vertices + 1;
    std::uint64_t firstEntry = 0;
    dump.blocks.drain([&](const DumpBlock& block) {
        MeshObject& mesh = file.objects[block.object];
        file.faces[mesh.firstFace + mesh.faceCount++] = {mesh.vertexCount, firstEntry};
        mesh.vertexCount += block.entryCount;
        firstEntry += block.entryCount;
    });
    // The face after an object's last, or the list's end, starts where its vertices end.
    file.objects.forEach([&file](MeshObject& mesh) {
        mesh.vertexCount -= file.faces[mesh.firstFace].firstVertex;
    });
    file.entries = std::move(dump.entries);
    return file;
}

}  // namespace dump2obj
