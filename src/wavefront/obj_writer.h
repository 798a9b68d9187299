#pragma once
// The text of the OBJ geometry file and of its MTL material library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/mesh.h"
#include "util/vector_instructions.h"
#include "wavefront/face_corners.h"  // putFaceCorners, for its users

namespace dump2obj {

// Receives the text of one output file, piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

// Called after each piece of text given to the sink: done of total, in units of the writer's own
// that grow with the text; done is total after the last piece.
using WriteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The most workers a writer takes: this many slices in flight keep the sink writing, each
// formatted on a worker of its own.
inline constexpr unsigned maxWritingWorkers = 6;

// How an output is written: on how many workers (1: on the calling thread only), in slices of
// what size (0: sized to the text), with which line end (one or two chars) that every line
// ends with, by which build of the hot loops; and what to call with how far it has come.
// The text is the same whatever the workers, slices and builds.
struct WriteOptions {
    unsigned workers = 1;
    std::size_t sliceSize = 0;
    std::string_view lineEnd = "\n";
    WriteProgress progress;  // none: no progress is reported
    CodePath codePath = processorCodePath();
};

// Both writers format their text on the workers (see util/pipeline.h) and call the sink on the
// calling thread only, in order; what the sink throws ends the writing with it. mtlName is
// written as it stands on the mtllib line.
void writeObjFile(const TextSink& sink, std::string_view mtlName, const MeshFile& file,
                  const WriteOptions& options);
void writeMtlFile(const TextSink& sink, const MeshFile& file, const WriteOptions& options);

}  // namespace dump2obj
