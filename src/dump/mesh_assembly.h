#pragma once
#include <vector>

#include "dump/dump_reader.h"
#include "model/mesh.h"

namespace dump2obj {

// Turns each object into one mesh, each part into one face, numbering the
// vertices from 1 across all objects in order. Takes the objects over so their
// vertex lists move into the meshes instead of being copied.
std::vector<MeshObject> assembleMeshes(std::vector<DumpObject> objects);

}  // namespace dump2obj
