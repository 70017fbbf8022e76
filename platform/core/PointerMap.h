// A map from object addresses to small values, for the tables that a save or a load keeps
// of every object of a song (millions in a long one): open addressing over two flat
// arrays, at most three quarters full, so a member costs no allocation of its own and the
// table's memory goes back in large blocks when it is done. A map of many members can be
// split into shards (by the high bits of the address's hash), each growing on its own: a
// single table would need its old and its new arrays at once while it doubles.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// V is not bool (a vector of bools hands out no addresses).
template <class V> class CPointerMap {
public:
    // 2^nShardBits shards (0: one table), up to 2^16.
    explicit CPointerMap(int nShardBits = 0)
        : m_nShardShift(nShardBits > 0 && nShardBits <= 16 ? 64 - nShardBits : 64),
          m_shards(size_t{1} << (64 - m_nShardShift)) {}

    // The value of p, or null when p was never set. p is not null.
    const V* Find(const void* p) const {
        const std::uint64_t h = Hash(p);
        return m_shards[ShardOf(h)].Find(p, h);
    }
    // Sets the value of p unless p has one already; answers whether it was set.
    bool Insert(const void* p, V value) {
        const std::uint64_t h = Hash(p);
        return m_shards[ShardOf(h)].Put(p, h, value, false);
    }
    // Sets the value of p, replacing the one it had.
    void Assign(const void* p, V value) {
        const std::uint64_t h = Hash(p);
        m_shards[ShardOf(h)].Put(p, h, value, true);
    }
    // Room for about nCount members in all.
    void Reserve(size_t nCount) {
        for (Shard& shard : m_shards) {
            shard.Reserve(nCount / m_shards.size() + 1);
        }
    }
    size_t Size() const {
        size_t n = 0;
        for (const Shard& shard : m_shards) {
            n += shard.nCount;
        }
        return n;
    }

private:
    // The product's high half is mixed into its low bits, so objects a fixed stride apart
    // spread over the whole table; the shard is chosen by the high bits.
    static std::uint64_t Hash(const void* p) {
        std::uint64_t h =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 32);
    }
    size_t ShardOf(std::uint64_t h) const {
        return m_nShardShift >= 64 ? 0 : static_cast<size_t>(h >> m_nShardShift);
    }

    struct Shard {
        std::vector<const void*> keys;
        std::vector<V> values;
        size_t nCount = 0;

        // The slot that holds p, or the free slot where it would go: never full.
        size_t SlotOf(const void* p, std::uint64_t h) const {
            const size_t nMask = keys.size() - 1;
            size_t i = static_cast<size_t>(h) & nMask;
            while (keys[i] != nullptr && keys[i] != p) {
                i = (i + 1) & nMask;
            }
            return i;
        }
        const V* Find(const void* p, std::uint64_t h) const {
            if (keys.empty()) {
                return nullptr;
            }
            const size_t i = SlotOf(p, h);
            return keys[i] != nullptr ? &values[i] : nullptr;
        }
        bool Put(const void* p, std::uint64_t h, V value, bool bReplace) {
            if (4 * (nCount + 1) > 3 * keys.size()) {
                Rehash(keys.empty() ? 8 : 2 * keys.size());
            }
            const size_t i = SlotOf(p, h);
            if (keys[i] != nullptr) {
                if (bReplace) {
                    values[i] = value;
                }
                return false;
            }
            keys[i] = p;
            values[i] = value;
            ++nCount;
            return true;
        }
        void Reserve(size_t nWanted) {
            size_t nSlots = 8;
            while (nSlots * 3 < nWanted * 4) {
                nSlots *= 2;
            }
            if (nSlots > keys.size()) {
                Rehash(nSlots);
            }
        }
        void Rehash(size_t nSlots) {
            Shard larger;
            larger.keys.assign(nSlots, nullptr);
            larger.values.resize(nSlots);
            for (size_t j = 0; j < keys.size(); ++j) {
                if (keys[j] != nullptr) {
                    const size_t i = larger.SlotOf(keys[j], Hash(keys[j]));
                    larger.keys[i] = keys[j];
                    larger.values[i] = values[j];
                }
            }
            keys.swap(larger.keys);
            values.swap(larger.values);
        }
    };

    int m_nShardShift;
    std::vector<Shard> m_shards;
};

// The index that a save gives each object it writes, for every object of a song: one word
// a member. An address is held as the number of its megabyte (among those the map has
// met, up to 2^16 of them) and its 8-byte place in it, beside the index (1 to 2^31 - 1);
// an address that does not fit so (off an 8-byte bound, or in a megabyte past the first
// 2^16) goes to a map of its own. The shards grow by a quarter when they are four fifths
// full, so the table stays between 64% and 80% full.
class CObjectIndexMap {
public:
    static constexpr std::uint32_t kMaxIndex = 0x7FFFFFFFu;

    CObjectIndexMap() : m_shards(size_t{1} << kShardBits) {}

    // The index of p, or 0 when p has none. p is not null.
    std::uint32_t Find(const void* p) const {
        const std::uint64_t key = KeyOf(p, false);
        if (key == 0) {
            const std::uint32_t* pIndex = m_others.Find(p);
            return pIndex != nullptr ? *pIndex : 0;
        }
        const std::uint64_t h = Hash(key);
        const Shard& shard = m_shards[ShardOf(h)];
        return shard.slots.empty() ? 0 : Shard::IndexIn(shard.slots[shard.SlotOf(key, h)]);
    }
    // Gives p the index (1 to kMaxIndex), replacing the one it had.
    void Assign(const void* p, std::uint32_t nIndex) {
        const std::uint64_t key = KeyOf(p, true);
        if (key == 0) {
            m_others.Assign(p, nIndex);
            return;
        }
        const std::uint64_t h = Hash(key);
        m_shards[ShardOf(h)].Put(key, h, nIndex);
    }
    // Room for about nCount members in all.
    void Reserve(size_t nCount) {
        for (Shard& shard : m_shards) {
            shard.Grow(nCount / m_shards.size() + 1);
        }
    }
    size_t Size() const {
        size_t n = m_others.Size();
        for (const Shard& shard : m_shards) {
            n += shard.nCount;
        }
        return n;
    }

private:
    static constexpr int kShardBits = 6;
    static constexpr int kIndexBits = 31;
    static constexpr int kPlaceBits = 17; // 8-byte places in a megabyte
    static constexpr std::uint32_t kMaxMegabytes = (1u << 16) - 1;

    // The megabyte's number (from 1) and the place, or 0 when the address does not fit
    // (with bAdd, a megabyte not met before takes the next number while there is one).
    std::uint64_t KeyOf(const void* p, bool bAdd) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        if ((address & 7u) != 0) {
            return 0;
        }
        const std::uint64_t nMegabyte = address >> 20;
        if (nMegabyte != m_nLastMegabyte || m_nLastNumber == 0) {
            const void* pMegabyte = reinterpret_cast<const void*>(
                static_cast<std::uintptr_t>((nMegabyte + 1) << 20));
            const std::uint32_t* pNumber = m_megabytes.Find(pMegabyte);
            std::uint32_t nNumber = pNumber != nullptr ? *pNumber : 0;
            if (nNumber == 0 && bAdd && m_megabytes.Size() < kMaxMegabytes) {
                nNumber = static_cast<std::uint32_t>(m_megabytes.Size() + 1);
                m_megabytes.Insert(pMegabyte, nNumber);
            }
            if (nNumber == 0) {
                return 0;
            }
            m_nLastMegabyte = nMegabyte;
            m_nLastNumber = nNumber;
        }
        return (std::uint64_t{m_nLastNumber} << kPlaceBits) | ((address & 0xFFFFFu) >> 3);
    }
    static std::uint64_t Hash(std::uint64_t key) {
        const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    static size_t ShardOf(std::uint64_t h) { return static_cast<size_t>(h >> (64 - kShardBits)); }

    // Each slot is 0 or a key over an index.
    struct Shard {
        std::vector<std::uint64_t> slots;
        size_t nCount = 0;

        static std::uint32_t IndexIn(std::uint64_t slot) {
            return static_cast<std::uint32_t>(slot & kMaxIndex);
        }
        // The slot that holds the key, or the free slot where it would go: never full.
        size_t SlotOf(std::uint64_t key, std::uint64_t h) const {
            const size_t n = slots.size();
            size_t i = static_cast<size_t>(((h & 0xFFFFFFFFu) * n) >> 32);
            while (slots[i] != 0 && (slots[i] >> kIndexBits) != key) {
                i = i + 1 == n ? 0 : i + 1;
            }
            return i;
        }
        void Put(std::uint64_t key, std::uint64_t h, std::uint32_t nIndex) {
            if (5 * (nCount + 1) > 4 * slots.size()) {
                Grow(nCount + 1);
            }
            std::uint64_t& slot = slots[SlotOf(key, h)];
            if (slot == 0) {
                ++nCount;
            }
            slot = (key << kIndexBits) | nIndex;
        }
        // Room for nWanted members within four fifths of the slots, a quarter more than
        // that once the shard holds members.
        void Grow(size_t nWanted) {
            if (5 * nWanted <= 4 * slots.size()) {
                return;
            }
            size_t nSlots = std::max<size_t>(16, slots.size() + slots.size() / 4);
            while (5 * nWanted > 4 * nSlots) {
                nSlots += nSlots / 4;
            }
            Shard larger;
            larger.slots.assign(nSlots, 0);
            for (const std::uint64_t slot : slots) {
                if (slot != 0) {
                    const std::uint64_t key = slot >> kIndexBits;
                    larger.slots[larger.SlotOf(key, Hash(key))] = slot;
                }
            }
            slots.swap(larger.slots);
        }
    };

    std::vector<Shard> m_shards;
    // The megabytes met, numbered from 1, with the last one asked for.
    mutable CPointerMap<std::uint32_t> m_megabytes;
    mutable std::uint64_t m_nLastMegabyte = 0;
    mutable std::uint32_t m_nLastNumber = 0;
    CPointerMap<std::uint32_t> m_others;
};

// A table that only grows, in blocks that double: it never moves what it holds, so it
// never needs its old and its new place at once. A small load takes a small first block;
// the large blocks of a long one are mappings of their own, of which only the pages
// written take memory, and go back to the system when the table is cleared. The tables of
// a load hold an entry for each of a long song's tens of millions of objects.
template <class T> class CBlockTable {
public:
    void PushBack(T v) {
        if (m_nSize == (kFirst << m_blocks.size()) - kFirst) {
            m_blocks.emplace_back(new T[kFirst << m_blocks.size()]);
        }
        (*this)[m_nSize++] = v;
    }
    // Block b holds the indexes from kFirst * (2^b - 1) on.
    T& operator[](size_t i) const {
        const int b = std::bit_width(i / kFirst + 1) - 1;
        return m_blocks[static_cast<size_t>(b)][i - kFirst * ((size_t{1} << b) - 1)];
    }
    size_t Size() const { return m_nSize; }
    void PopBack() { --m_nSize; }
    void Clear() {
        m_blocks.clear();
        m_nSize = 0;
    }
    void Swap(CBlockTable& other) noexcept {
        m_blocks.swap(other.m_blocks);
        std::swap(m_nSize, other.m_nSize);
    }

private:
    static constexpr size_t kFirst = 256;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_nSize = 0;
};


// The addresses of a load's indexes, each on an 8-byte bound or null and with a tag of two
// bits, in 4 bytes an entry: the number of the address's megabyte (among the first 4095
// the table meets), its 8-byte place in it and the tag. An entry whose megabyte has no
// number keeps its address aside, in 8 bytes more.
class CTaggedAddressTable {
public:
    explicit CTaggedAddressTable(std::uint32_t nMaxMegabytes = kNumberedMegabytes)
        : m_nMaxMegabytes(std::min(nMaxMegabytes, kNumberedMegabytes)) {
        m_bases.push_back(0); // number 0: null
    }

    void PushBack(const void* p, unsigned nTag) { m_words.PushBack(Word(p, nTag)); }
    // p is null or the address entry i holds.
    void Set(size_t i, const void* p, unsigned nTag) {
        const std::uint32_t w = m_words[i];
        if ((w & kAside) != 0) {
            m_aside[w & ~kAside] = Aside(p, nTag);
        } else {
            m_words[i] = Word(p, nTag);
        }
    }
    const void* AddressAt(size_t i) const {
        const std::uint32_t w = m_words[i];
        if ((w & kAside) != 0) {
            return reinterpret_cast<const void*>(m_aside[w & ~kAside] & ~std::uintptr_t{3});
        }
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(
            m_bases[w >> kNumberShift] | ((w >> kPlaceShift) & kPlaceMask) << 3));
    }
    unsigned TagAt(size_t i) const {
        const std::uint32_t w = m_words[i];
        return static_cast<unsigned>((w & kAside) != 0 ? m_aside[w & ~kAside] & 3u : w & 3u);
    }
    size_t Size() const { return m_words.Size(); }

private:
    static constexpr std::uint32_t kNumberedMegabytes = 4095;
    static constexpr std::uint32_t kAside = 0x80000000u;
    static constexpr int kNumberShift = 19;
    static constexpr int kPlaceShift = 2;
    static constexpr std::uint32_t kPlaceMask = 0x1FFFF;

    static std::uintptr_t Aside(const void* p, unsigned nTag) {
        return reinterpret_cast<std::uintptr_t>(p) | (nTag & 3u);
    }
    std::uint32_t Word(const void* p, unsigned nTag) {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        const std::uint32_t nNumber = address == 0 ? 0 : NumberOf(address >> 20);
        if (nNumber == 0 && address != 0) {
            m_aside.PushBack(Aside(p, nTag));
            return kAside | static_cast<std::uint32_t>(m_aside.Size() - 1);
        }
        return nNumber << kNumberShift |
               static_cast<std::uint32_t>((address & 0xFFFFFu) >> 3) << kPlaceShift | (nTag & 3u);
    }
    // The megabyte's number, given it now if it has none and numbers are left; 0 when not.
    std::uint32_t NumberOf(std::uint64_t nMegabyte) {
        if (nMegabyte == m_nLastMegabyte && m_nLastNumber != 0) {
            return m_nLastNumber;
        }
        const void* pKey =
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>((nMegabyte + 1) << 20));
        const std::uint32_t* pNumber = m_numbers.Find(pKey);
        std::uint32_t nNumber = pNumber != nullptr ? *pNumber : 0;
        if (nNumber == 0 && m_bases.size() <= m_nMaxMegabytes) {
            nNumber = static_cast<std::uint32_t>(m_bases.size());
            m_bases.push_back(nMegabyte << 20);
            m_numbers.Insert(pKey, nNumber);
        }
        if (nNumber != 0) {
            m_nLastMegabyte = nMegabyte;
            m_nLastNumber = nNumber;
        }
        return nNumber;
    }

    std::uint32_t m_nMaxMegabytes;
    CBlockTable<std::uint32_t> m_words;
    CBlockTable<std::uintptr_t> m_aside;
    std::vector<std::uint64_t> m_bases; // of each number
    CPointerMap<std::uint32_t> m_numbers;
    std::uint64_t m_nLastMegabyte = 0;
    std::uint32_t m_nLastNumber = 0;
};
