#pragma once
// Memory for the segments of a large list, carved from slabs that the system backs with large
// pages: a store of hundreds of MiB then costs the processor a fraction of the page-table walks
// (and the kernel a fraction of the faults) that small pages would.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

namespace dump2obj {

// How the system hands out slabs of slabSize bytes aligned to slabSize, backed by large pages
// where it can. map gives null where it gives none (the facility absent, or no address space
// left); what map gave goes back whole through unmap. discard gives back the memory of the
// whole pages within a range of a slab, which stays mapped and reads as zeros after. All are
// null for no slabs at all.
struct LargePageSlabs {
    void* (*map)(std::size_t size) = nullptr;
    void (*unmap)(void* slab, std::size_t size) = nullptr;
    void (*discard)(void* from, std::size_t size) = nullptr;
};

inline constexpr std::size_t slabSize = std::size_t{2} << 20;  // one large page on x86-64
// A store smaller than this keeps to plain allocation: a small file must not reserve a slab.
inline constexpr std::size_t plainBytesBeforeSlabs = std::size_t{4} << 20;

// Carves blocks from slabs for any thread (under a lock: blocks are segments of thousands of
// entries, so the lock is rarely taken). The first plainBytes, the blocks too large to share a
// slab, and every block after a slab could not be had come from plain allocation. A slab goes
// back to the system once all its blocks are freed and no more are carved from it.
struct SlabPool {
    SlabPool(LargePageSlabs pages, std::size_t plainBytes) : pages(pages), plainLeft(plainBytes) {
        assert((pages.map == nullptr) == (pages.unmap == nullptr) &&
               (pages.map == nullptr) == (pages.discard == nullptr));
    }
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    ~SlabPool() {
        for (const auto& [base, slab] : slabs) {
            assert(slab.live == 0);
            pages.unmap(reinterpret_cast<void*>(base), slabSize);
        }
    }

    void* allocate(std::size_t bytes) {
        const std::size_t carved = roundedUp(bytes);
        {
            std::lock_guard held(lock);
            if (void* block = carveLocked(bytes, carved)) return block;
        }
        return ::operator new(bytes);
    }

    void deallocate(void* block) {
        {
            std::lock_guard held(lock);
            const auto slab = slabs.find(reinterpret_cast<std::uintptr_t>(block) & ~(slabSize - 1));
            if (slab != slabs.end()) {
                assert(slab->second.live > 0);
                if (--slab->second.live == 0 && slab->first != current) {
                    pages.unmap(reinterpret_cast<void*>(slab->first), slabSize);
                    slabs.erase(slab);
                }
                return;
            }
        }
        ::operator delete(block);
    }

    // Gives back the space of the current slab beyond its blocks. A large page comes whole on
    // its first touch, so without this a store that has stopped growing would hold up to a
    // slab it never uses.
    void discardUnused() {
        std::lock_guard held(lock);
        if (current != 0 && currentUsed < slabSize)
            pages.discard(reinterpret_cast<void*>(current + currentUsed), slabSize - currentUsed);
    }

private:
    struct Slab {
        std::size_t live = 0;  // blocks carved and not yet freed
    };
    static constexpr std::size_t blockAlignment = 64;  // a cache line

    static std::size_t roundedUp(std::size_t bytes) {
        return (bytes + blockAlignment - 1) & ~(blockAlignment - 1);
    }

    // A block carved from the current slab or a new one; null where it is to be plain.
    void* carveLocked(std::size_t bytes, std::size_t carved) {
        if (pages.map == nullptr || failed || carved > slabSize / 8) return nullptr;
        if (plainLeft > 0) {
            plainLeft -= std::min(plainLeft, bytes);
            return nullptr;
        }
        if (current == 0 || currentUsed + carved > slabSize) {
            if (!startSlabLocked()) return nullptr;
        }
        ++slabs.at(current).live;
        void* block = reinterpret_cast<void*>(current + currentUsed);
        currentUsed += carved;
        return block;
    }

    // Leaves the current slab, freeing it if nothing in it is live, and maps a new one.
    bool startSlabLocked() {
        if (current != 0) {
            const auto slab = slabs.find(current);
            if (slab->second.live == 0) {
                pages.unmap(reinterpret_cast<void*>(current), slabSize);
                slabs.erase(slab);
            }
            current = 0;
        }
        void* slab = pages.map(slabSize);
        if (slab == nullptr) {
            failed = true;  // more tries would cost a system call each, and fail alike
            return false;
        }
        assert(reinterpret_cast<std::uintptr_t>(slab) % slabSize == 0);
        current = reinterpret_cast<std::uintptr_t>(slab);
        currentUsed = 0;
        slabs.emplace(current, Slab{});
        return true;
    }

    const LargePageSlabs pages;
    std::mutex lock;
    std::size_t plainLeft;
    bool failed = false;
    std::unordered_map<std::uintptr_t, Slab> slabs;  // by base address
    std::uintptr_t current = 0;                      // the slab blocks are carved from, if any
    std::size_t currentUsed = 0;
};

// An allocator drawing from a shared pool, or plainly where there is none. Each container
// holds the pool alive, so that memory carved from a slab is never left behind the pool.
template <class T>
struct SlabAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    std::shared_ptr<SlabPool> pool;

    SlabAllocator() = default;
    explicit SlabAllocator(std::shared_ptr<SlabPool> pool) : pool(std::move(pool)) {}
    template <class U>
    SlabAllocator(const SlabAllocator<U>& other) : pool(other.pool) {}

    T* allocate(std::size_t n) {
        if (!pool) return std::allocator<T>().allocate(n);
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(pool->allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) {
        if (!pool) return std::allocator<T>().deallocate(p, n);
        pool->deallocate(p);
    }
    template <class U>
    bool operator==(const SlabAllocator<U>& other) const {
        return pool == other.pool;
    }
};

}  // namespace dump2obj
