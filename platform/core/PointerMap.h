// A map from object addresses to small values, for the tables that a save or a load keeps
// of every object of a song (millions in a long one): open addressing over two flat
// arrays, at most three quarters full, so a member costs no allocation of its own and the
// table's memory goes back in two blocks when it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// V is not bool (a vector of bools hands out no addresses).
template <class V> class CPointerMap {
public:
    // The value of p, or null when p was never set. p is not null.
    const V* Find(const void* p) const {
        if (m_keys.empty()) {
            return nullptr;
        }
        const size_t i = SlotOf(m_keys, p);
        return m_keys[i] != nullptr ? &m_values[i] : nullptr;
    }
    // Sets the value of p unless p has one already; answers whether it was set.
    bool Insert(const void* p, V value) { return Put(p, value, false); }
    // Sets the value of p, replacing the one it had.
    void Assign(const void* p, V value) { Put(p, value, true); }
    void Reserve(size_t nCount) {
        size_t nSlots = 8;
        while (nSlots * 3 < nCount * 4) {
            nSlots *= 2;
        }
        if (nSlots > m_keys.size()) {
            Rehash(nSlots);
        }
    }
    size_t Size() const { return m_nCount; }

private:
    // The slot that holds p, or the free slot where it would go: the table is never full.
    // The product's high half is mixed into its low bits, so objects a fixed stride apart
    // spread over the whole table.
    static size_t SlotOf(const std::vector<const void*>& keys, const void* p) {
        const size_t nMask = keys.size() - 1;
        std::uint64_t h =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        size_t i = static_cast<size_t>(h) & nMask;
        while (keys[i] != nullptr && keys[i] != p) {
            i = (i + 1) & nMask;
        }
        return i;
    }
    bool Put(const void* p, V value, bool bReplace) {
        if (4 * (m_nCount + 1) > 3 * m_keys.size()) {
            Rehash(m_keys.empty() ? 8 : 2 * m_keys.size());
        }
        const size_t i = SlotOf(m_keys, p);
        if (m_keys[i] != nullptr) {
            if (bReplace) {
                m_values[i] = value;
            }
            return false;
        }
        m_keys[i] = p;
        m_values[i] = value;
        ++m_nCount;
        return true;
    }
    void Rehash(size_t nSlots) {
        std::vector<const void*> keys(nSlots, nullptr);
        std::vector<V> values(nSlots);
        for (size_t j = 0; j < m_keys.size(); ++j) {
            if (m_keys[j] != nullptr) {
                const size_t i = SlotOf(keys, m_keys[j]);
                keys[i] = m_keys[j];
                values[i] = m_values[j];
            }
        }
        m_keys.swap(keys);
        m_values.swap(values);
    }

    std::vector<const void*> m_keys;
    std::vector<V> m_values;
    size_t m_nCount = 0;
};
