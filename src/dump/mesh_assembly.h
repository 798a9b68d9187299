#pragma once
#include "dump/dump_types.h"
#include "model/mesh.h"

namespace dump2obj {

// Turns each object into one mesh, each of its blocks into one face, numbering
// the vertices from 1 across all objects in order. Takes the dump over and
// keeps its store of entries as it is: no entry is copied.
MeshFile assembleMeshes(DumpReadResult dump);

}  // namespace dump2obj
