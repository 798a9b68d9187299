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
    // Each object's faces take their places in turn, its face count counting them again.
    std::uint32_t faces = 0;
    file.objects.forEach([&faces](MeshObject& mesh) {
        mesh.firstFace = faces;
        faces += mesh.faceCount;
        mesh.faceCount = 0;
    });
    file.faces.resize(faces + std::size_t{1});
    // Each face's corner count waits in its first vertex number until all are in place.
    std::uint64_t firstEntry = 0;
    dump.blocks.drain([&](const DumpBlock& block) {
        MeshObject& mesh = file.objects[block.object];
        file.faces[mesh.firstFace + mesh.faceCount++] = {block.entryCount, firstEntry};
        firstEntry += block.entryCount;
    });
    // The faces lie object by object: their vertices are numbered in the order they lie in.
    std::uint64_t nextVertex = 1;
    for (Face& face : file.faces) {
        const std::uint64_t count = face.firstVertex;
        face.firstVertex = nextVertex;
        nextVertex += count;
    }
    file.entries = std::move(dump.entries);
    return file;
}

}  // namespace dump2obj
