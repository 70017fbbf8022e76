// A map from object addresses to small values, for the tables that a save or a load keeps
// of every object of a song (millions in a long one): open addressing over two flat
// arrays, at most three quarters full, so a member costs no allocation of its own and the
// table's memory goes back in large blocks when it is done. A map of many members can be
// split into shards (by the high bits of the address's hash), each growing on its own: a
// single table would need its old and its new arrays at once while it doubles.
#pragma once

#include <cstddef>
#include <cstdint>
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
