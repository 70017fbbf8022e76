// Storage for the objects a song holds by the million: events, engravings, the positions
// of track measures (measures, slices, voices, zones) and the work notes of the notes.
// Each family takes its
// slots from 1 MB blocks of a store of its own, in multiples of 8 bytes, and a freed
// slot serves the next object of its size: no allocator header or rounding per object.
// Once the last object of a store is freed its blocks go back to the system, so that a
// large song that was closed or refused leaves nothing held. Objects larger than the
// largest slot go to the global allocator.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace QV {

class CSmallBlockStore {
public:
    static constexpr std::size_t kGrain = 8;
    static constexpr std::size_t kLargestSlot = 512;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    CSmallBlockStore() = default;
    CSmallBlockStore(const CSmallBlockStore&) = delete;
    CSmallBlockStore& operator=(const CSmallBlockStore&) = delete;
    ~CSmallBlockStore();

    void* Allocate(std::size_t nSize);
    // nSize is the size given when p was allocated.
    void Free(void* p, std::size_t nSize) noexcept;

    // The blocks held now (for the tests).
    std::size_t GetBlockCount() const;

    // Builds with AddressSanitizer give every object of the stores to the global
    // allocator, so that a use after free is seen.
    static constexpr bool kPooled =
#if defined(__SANITIZE_ADDRESS__)
        false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        false;
#else
        true;
#endif
#else
        true;
#endif

private:
    struct SFreeSlot {
        SFreeSlot* pNext;
    };

    mutable std::mutex m_lock;
    SFreeSlot* m_free[kLargestSlot / kGrain + 1] = {};
    char* m_pBlockNext = nullptr;
    char* m_pBlockEnd = nullptr;
    std::vector<char*> m_blocks;
    std::size_t m_nLive = 0;
};

// The stores of the families; never destroyed, since objects may still be freed while
// the program ends.
CSmallBlockStore& EventBlockStore();
CSmallBlockStore& EngraveBlockStore();
CSmallBlockStore& TrackPositionBlockStore();
// The work notes of a transcription, which go together when it is done.
CSmallBlockStore& WorkNoteBlockStore();

// The class operator new and delete of a family: the store's slots, or the global
// allocator in builds with AddressSanitizer.
inline void* AllocateFromStore(CSmallBlockStore& store, std::size_t nSize) {
    return CSmallBlockStore::kPooled ? store.Allocate(nSize) : ::operator new(nSize);
}
inline void FreeToStore(CSmallBlockStore& store, void* p, std::size_t nSize) noexcept {
    if (CSmallBlockStore::kPooled) {
        store.Free(p, nSize);
    } else {
        ::operator delete(p);
    }
}

} // namespace QV
