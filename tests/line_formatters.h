#pragma once
// The lines of an OBJ one at a time, by index, from the pieces the writer puts them with: for
// the tests, which hold the writer's file to them.
#include <cstddef>
#include <string>

#include "model/mesh.h"

namespace dump2obj {

// Each formatter appends one line, ended by "\n", to out. The per-element ones check index
// against mesh's vertices or faces in file; an invalid one says "An error has occurred: invalid
// index" on standard output (util/console.h) and appends nothing. appendFaceLine gives the
// block's element: an "f" line for three or more vertices, an "l" line for two, a "p" line for
// one, and nothing for an empty block.
void appendGroupLine(const MeshObject& mesh, std::string& out);
void appendVertexLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                      std::string& out);
void appendTexCoordLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                        std::string& out);
void appendFaceLine(const MeshFile& file, const MeshObject& mesh, std::ptrdiff_t index,
                    std::string& out);

}  // namespace dump2obj
