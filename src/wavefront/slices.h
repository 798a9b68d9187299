#pragma once
// The text of a file cut into slices that workers format into buffers of their own while the
// calling thread hands the finished ones to the sink in order. One thread writing is as fast as
// several could be: the system takes one file's writes one at a time, so that workers writing
// their own slices at their offsets would only spin on the file's lock, costing CPU time and
// saving none.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/pipeline.h"
#include "wavefront/line_primitives.h"
#include "wavefront/obj_writer.h"

namespace dump2obj {

// How a text of about bytes chars is cut and written.
struct SlicePlan {
    std::size_t sliceSize;
    std::size_t inFlight;
    unsigned workers;  // threads pay for themselves only on text of several slices
};

SlicePlan planSlices(std::size_t bytes, const WriteOptions& options);

// A slice's buffer, handed from slice to slice so that its pages are touched once.
struct SliceBuffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

template <class Slice>
struct SliceJob {
    Slice slice;
    std::size_t maxBytes;  // the most text the slice can take
    SliceBuffer buffer;
};

struct FormattedSlice {
    SliceBuffer buffer;
    std::size_t length;
    std::size_t maxBytes;
};

// Cuts the text with cut(Slice&) -> bytes (0 at the end), into slices of about plan.sliceSize,
// formats each slice with format(const Slice&, char*) -> end on the workers, and hands the text
// to the sink in order on the calling thread. The slices' bytes add up to bytes, of which
// progress is called with the share done after each slice.
template <class Slice, class Cut, class Format>
void writeSlices(const TextSink& sink, const SlicePlan& plan, std::size_t bytes,
                 const WriteProgress& progress, Cut cut, Format format) {
    using Job = SliceJob<Slice>;
    const std::size_t bufferSize = plan.sliceSize + bufferSlack;
    std::vector<SliceBuffer> spare;
    spare.reserve(plan.inFlight);
    auto produce = [&]() -> std::optional<Job> {
        Job job{};
        job.maxBytes = cut(job.slice);
        if (job.maxBytes == 0) return std::nullopt;
        if (!spare.empty()) {
            job.buffer = std::move(spare.back());
            spare.pop_back();
        }
        return job;
    };
    auto work = [&format, bufferSize](Job& job) {
        if (job.buffer.size < job.maxBytes + bufferSlack) {
            // Left uninitialised: the text overwrites what it uses.
            const std::size_t size = std::max(bufferSize, job.maxBytes + bufferSlack);
            job.buffer = {std::make_unique_for_overwrite<char[]>(size), size};
        }
        char* start = job.buffer.data.get();
        const auto length = static_cast<std::size_t>(format(job.slice, start) - start);
        assert(length <= job.maxBytes);
        return FormattedSlice{std::move(job.buffer), length, job.maxBytes};
    };
    std::uint64_t done = 0;
    auto consume = [&](FormattedSlice& text) {
        sink(std::string_view(text.buffer.data.get(), text.length));
        spare.push_back(std::move(text.buffer));
        done += text.maxBytes;
        if (progress) progress(done, bytes);
        return true;
    };
    runInOrder<Job>(plan.workers, plan.inFlight, produce, work, consume);
    assert(done == bytes);
}

}  // namespace dump2obj
