#include "wavefront/slices.h"

namespace dump2obj {
namespace {

// Each slice is one write of the output file: smaller ones cost more in the writes than they
// save.
constexpr std::size_t largestSliceSize = std::size_t{1} << 20;
constexpr std::size_t smallestSliceSize = std::size_t{64} << 10;

// Slices between the cutting and the sink: two per worker, so that a worker has the next slice
// to format while the sink writes the one before, but no more than a small share of the whole
// text, so that the buffers add little to the memory the objects take: a smaller text has
// fewer or smaller slices in flight.
constexpr std::size_t slicesInFlightPerWorker = 2;
constexpr std::size_t shareInFlight = 16;  // slices in flight hold about this share of the text
constexpr std::size_t fewestInFlight = 4;
// Whatever the CPUs, this many slices of the largest size keep the sink writing; more only
// raise the peak of a large text. Smaller slices would cost more: a slice that holds an
// object's vertex and texture coordinate lines both reads its entries once from memory.
constexpr std::size_t mostInFlight = maxWritingWorkers;

}  // namespace

SlicePlan planSlices(std::size_t bytes, const WriteOptions& options) {
    assert(options.workers > 0 && options.workers <= maxWritingWorkers);
    const std::size_t setSize = options.sliceSize;
    std::size_t size = setSize > 0 ? setSize : largestSliceSize;
    const std::size_t slices = bytes / size;
    // The workers given, as far as the text has slices for them: only a text of several slices
    // keeps more than one busy.
    const std::size_t workers = std::min<std::size_t>(options.workers, slices);
    const std::size_t inFlight = std::min(
        {slicesInFlightPerWorker * workers, std::max(fewestInFlight, slices / shareInFlight),
         mostInFlight});
    if (setSize == 0 && inFlight > 0)
        size = std::clamp(bytes / shareInFlight / inFlight, smallestSliceSize, largestSliceSize);
    // A text shorter than one slice is one slice of its own size: under a limit on the address
    // space, a slice buffer's whole size counts, touched or not.
    if (setSize == 0 && inFlight == 0) size = std::max<std::size_t>(bytes, 1);
    // No more workers than slices in flight: the others would only wait.
    return {size, inFlight, static_cast<unsigned>(std::min(workers, inFlight))};
}

}  // namespace dump2obj
