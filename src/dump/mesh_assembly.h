#pragma once
#include "dump/dump_reader.h"
#include "model/mesh.h"

namespace dump2obj {

// Turns each object into one mesh, each part into one face, numbering the
// vertices from 1 across all objects in order. Takes the objects over and
// moves their lists into the meshes: no entry is copied, and the objects are
// freed as their meshes are made.
SegmentedList<MeshObject> assembleMeshes(SegmentedList<DumpObject> objects);

}  // namespace dump2obj
