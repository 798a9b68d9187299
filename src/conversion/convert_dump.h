#pragma once
// One dump's conversion, as the program and the page both run it: its bytes read as they
// arrive, its meshes assembled, its OBJ and then its MTL written, each to a sink of the
// caller's.
#include <functional>
#include <string>
#include <string_view>

#include "dump/dump_reader.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

struct DumpInput {
    ReadChunk read;  // the input's bytes as they arrive
    // Once the reading is over, however it ended, before anything more is told: where the
    // input can go. None: nothing to do.
    std::function<void()> finish;
    std::function<std::string()> readError;  // why read failed, once it has
};

// An output's text goes to write between open and close; where either fails (and tells why),
// the conversion stops there.
struct OutputSink {
    std::function<bool()> open;
    TextSink write;
    std::function<bool()> close;
};

struct ConversionOptions {
    ReadOptions read;
    WriteOptions obj;  // each writer's, its progress with it
    WriteOptions mtl;
    // Gives the heap's free pages back to the system after a large input's reading and again
    // after its assembly, where what they held for a while lies between what stays, so that it
    // does not add to the writing's peak; none where there is no such call.
    void (*giveBackFreeHeap)() = nullptr;
};

// Converts the dump at path (as the messages name it) whose MTL the OBJ names mtlName. Problems
// go to reportProblem without the program's "dump2obj: ": false once one was told, by the
// conversion or by an output. Running out of memory throws std::bad_alloc.
bool convertDump(const std::string& path, std::string_view mtlName, const DumpInput& input,
                 const OutputSink& obj, const OutputSink& mtl,
                 const std::function<void(std::string_view)>& reportProblem,
                 const ConversionOptions& options);

}  // namespace dump2obj
