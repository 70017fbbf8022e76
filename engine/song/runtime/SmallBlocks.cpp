#include "engine/song/runtime/SmallBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace QV {

namespace {

// The blocks are mapped from the system and unmapped when they go: the allocator could
// keep freed blocks among its own and hold their pages.
char* MapBlock(std::size_t nBytes) {
    void* p = ::mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return static_cast<char*>(p);
}

void UnmapBlock(char* pBlock, std::size_t nBytes) noexcept {
    ::munmap(pBlock, nBytes);
}

} // namespace

CSmallBlockStore::~CSmallBlockStore() {
    for (char* pBlock : m_blocks) {
        UnmapBlock(pBlock, kBlockBytes);
    }
}

void* CSmallBlockStore::Allocate(std::size_t nSize) {
    if (nSize > kLargestSlot) {
        return ::operator new(nSize);
    }
    const std::size_t nClass = (nSize + kGrain - 1) / kGrain;
    const std::size_t nBytes = nClass * kGrain;
    std::lock_guard<std::mutex> guard(m_lock);
    if (SFreeSlot* pSlot = m_free[nClass]) {
        m_free[nClass] = pSlot->pNext;
        ++m_nLive;
        return pSlot;
    }
    if (static_cast<std::size_t>(m_pBlockEnd - m_pBlockNext) < nBytes) {
        // The rest of the old block stays unused until the blocks go back.
        if (m_blocks.size() == m_blocks.capacity()) {
            m_blocks.reserve(std::max<std::size_t>(16, 2 * m_blocks.capacity()));
        }
        m_pBlockNext = MapBlock(kBlockBytes);
        m_pBlockEnd = m_pBlockNext + kBlockBytes;
        m_blocks.push_back(m_pBlockNext);
    }
    void* p = m_pBlockNext;
    m_pBlockNext += nBytes;
    ++m_nLive;
    return p;
}

void CSmallBlockStore::Free(void* p, std::size_t nSize) noexcept {
    if (p == nullptr) {
        return;
    }
    if (nSize > kLargestSlot) {
        ::operator delete(p);
        return;
    }
    const std::size_t nClass = (nSize + kGrain - 1) / kGrain;
    std::lock_guard<std::mutex> guard(m_lock);
    auto* pSlot = static_cast<SFreeSlot*>(p);
    pSlot->pNext = m_free[nClass];
    m_free[nClass] = pSlot;
    if (--m_nLive != 0) {
        return;
    }
    // Nothing lives: every slot is free, and the blocks go back to the system.
    for (char* pBlock : m_blocks) {
        UnmapBlock(pBlock, kBlockBytes);
    }
    std::vector<char*>().swap(m_blocks);
    std::fill(std::begin(m_free), std::end(m_free), nullptr);
    m_pBlockNext = nullptr;
    m_pBlockEnd = nullptr;
}

std::size_t CSmallBlockStore::GetBlockCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_blocks.size();
}

namespace {

// One store a family; never destroyed.
template <int nFamily> CSmallBlockStore& FamilyStore() {
    static CSmallBlockStore* const pStore = new CSmallBlockStore;
    return *pStore;
}

} // namespace

CSmallBlockStore& EventBlockStore() {
    return FamilyStore<0>();
}
CSmallBlockStore& EngraveBlockStore() {
    return FamilyStore<1>();
}
CSmallBlockStore& TrackPositionBlockStore() {
    return FamilyStore<2>();
}
CSmallBlockStore& WorkNoteBlockStore() {
    return FamilyStore<3>();
}

} // namespace QV
