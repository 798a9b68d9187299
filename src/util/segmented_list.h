#pragma once
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "util/slab_pool.h"

namespace dump2obj {

// A list that grows without moving much of what it holds. Its first segment
// grows as a vector does, up to segmentSize entries; after that it adds
// segments of exactly that size. So growing never copies more than one
// segment, and no list holds more than one segment of unused space: a list of
// any length (a file's entries, blocks or objects) costs little beyond what
// it holds, at its peak as well. The first segment is held by the list
// itself, so a small list costs one allocation. The other segments come from
// the list's pool where it has one (util/slab_pool.h), else plainly.
template <class T>
struct SegmentedList {
    static constexpr std::size_t segmentShift = 10;
    static constexpr std::size_t segmentSize = std::size_t{1} << segmentShift;
    using Segment = std::vector<T, SlabAllocator<T>>;
    using Segments = std::vector<Segment>;

    Segment head;                       // the first segmentSize entries, allocated plainly
    std::unique_ptr<Segments> tail;     // the others, once head is full; all full but the last
    SlabAllocator<T> segmentAllocator;  // for the segments after head

    SegmentedList() = default;
    explicit SegmentedList(std::shared_ptr<SlabPool> pool) : segmentAllocator(std::move(pool)) {}
    SegmentedList(std::initializer_list<T> values) {
        for (const T& value : values) push_back(value);
    }
    SegmentedList(const SegmentedList& other)
        : head(other.head),
          tail(other.tail ? std::make_unique<Segments>(*other.tail) : nullptr),
          segmentAllocator(other.segmentAllocator) {}
    SegmentedList(SegmentedList&&) = default;
    SegmentedList& operator=(const SegmentedList& other) { return *this = SegmentedList(other); }
    SegmentedList& operator=(SegmentedList&&) = default;

    std::size_t size() const {
        return tail ? segmentSize * tail->size() + tail->back().size() : head.size();
    }
    bool empty() const { return head.empty(); }
    const T& operator[](std::size_t i) const {
        assert(i < size());
        if (i < segmentSize) return head[i];
        return (*tail)[(i >> segmentShift) - 1][i & (segmentSize - 1)];
    }
    T& operator[](std::size_t i) {
        return const_cast<T&>(static_cast<const SegmentedList&>(*this)[i]);
    }

    // Space for n more entries in the first segment, if they reach into it;
    // the space grows at least twofold, so that calls for every few entries
    // still copy each entry only a few times.
    void makeSpace(std::size_t n) {
        if (tail) return;
        const std::size_t wanted = std::min(head.size() + n, segmentSize);
        if (wanted > head.capacity())
            head.reserve(std::max(wanted, std::min(2 * head.capacity(), segmentSize)));
    }

    // Whether the next entry starts a segment after the first.
    bool needsSegment() const {
        return tail ? tail->back().size() == segmentSize : head.size() == segmentSize;
    }

    // A segment of segmentSize value-initialised entries from the list's
    // pool, to be emptied and given to addSegment: so a thread may make it
    // ahead and touch its pages. Safe to call on several threads at once.
    Segment madeSegment() const { return Segment(segmentSize, segmentAllocator); }

    // Takes space, an empty segment with space for segmentSize entries from
    // madeSegment, as the segment that needsSegment() asks for.
    void addSegment(Segment&& space) {
        assert(needsSegment() && space.empty() && space.capacity() >= segmentSize);
        assert(space.get_allocator() == segmentAllocator);
        if (!tail) {
            auto segments = std::make_unique<Segments>();
            segments->push_back(std::move(space));
            tail = std::move(segments);
        } else {
            tail->push_back(std::move(space));
        }
    }

    // Gives back the memory its pool holds ready for segments to come: for a list that is done
    // growing (it may still grow, at the cost of new pages).
    void discardUnusedSpace() {
        if (segmentAllocator.pool) segmentAllocator.pool->discardUnused();
    }

    // Adds value at the end and returns it, as kept in the list.
    T& push_back(T value) {
        Segment* segment = &head;
        if (tail || head.size() == segmentSize) {
            segment = &segmentWithSpace();
        } else if (head.size() == head.capacity()) {
            makeSpace(std::max<std::size_t>(head.size(), 1));
        }
        segment->push_back(std::move(value));
        return segment->back();
    }

    // Adds up to n value-initialised entries at the end, as many as the last segment (a new one
    // if it is full) has space for, and gives them to be filled: a run of entries then costs one
    // check of the space rather than one for each.
    std::span<T> extendLast(std::size_t n) {
        assert(n > 0);
        Segment* segment = &head;
        if (tail || head.size() == segmentSize) {
            segment = &segmentWithSpace();
        } else {
            makeSpace(n);
        }
        const std::size_t added = std::min(n, segmentSize - segment->size());
        segment->resize(segment->size() + added);
        return std::span<T>(*segment).last(added);
    }

    // Calls visit on every entry, in order.
    template <class Visit>
    void forEach(Visit visit) const {
        for (const T& value : head) visit(value);
        if (tail)
            for (const Segment& segment : *tail)
                for (const T& value : segment) visit(value);
    }
    template <class Visit>
    void forEach(Visit visit) {
        for (T& value : head) visit(value);
        if (tail)
            for (Segment& segment : *tail)
                for (T& value : segment) visit(value);
    }

    // Calls visit on every entry, in order, and empties the list, freeing
    // each segment once it is visited: so a list can be turned into another
    // without both being held whole at once.
    template <class Visit>
    void drain(Visit visit) {
        Segment first = std::move(head);
        std::unique_ptr<Segments> rest = std::move(tail);
        head.clear();
        for (T& value : first) visit(value);
        Segment().swap(first);
        if (rest)
            for (Segment& segment : *rest) {
                for (T& value : segment) visit(value);
                Segment gone = std::move(segment);
            }
    }

private:
    // The last segment of the tail, or a new one if that is full. A tail is
    // never left without a segment, even when memory runs out on the way.
    Segment& segmentWithSpace() {
        if (!tail) {
            auto segments = std::make_unique<Segments>();
            segments->emplace_back(segmentAllocator);
            tail = std::move(segments);
        } else if (tail->back().size() == segmentSize) {
            tail->emplace_back(segmentAllocator);
        }
        tail->back().reserve(segmentSize);  // at once for a new segment, else nothing to do
        return tail->back();
    }
};

}  // namespace dump2obj
