// Checks of the links that a record reads and that a damaged file can turn against the
// model: an object's link back to the object that holds it, and the members of a chain or
// list that a record builds. A record that fails them is refused with the archive's error,
// so that the load frees what it made and answers nothing.
#pragma once

#include "platform/core/Archive.h"
#include "platform/core/PointerMap.h"

#include <string>

namespace QV {

// The object read into a container must name that container as its owner. The link is
// still null while the object is being read further up: its container was reached through
// the object's own owner link. The song's check after the whole read covers those.
template <class LINK, class CONTAINER>
void RequireHeldBy(const LINK* pOwnerLink, const CONTAINER* pContainer, const char* what) {
    if (pOwnerLink != nullptr && pOwnerLink != pContainer) {
        throw CArchiveException(CArchiveException::badIndex,
                                std::string(what) + " is held by an object it does not belong to");
    }
}

// The same once every object is read: the link must name the container.
template <class LINK, class CONTAINER>
void RequireOwnedBy(const LINK* pOwnerLink, const CONTAINER* pContainer, const char* what) {
    if (pOwnerLink != pContainer) {
        throw CArchiveException(CArchiveException::badIndex,
                                std::string(what) + " is held by an object it does not belong to");
    }
}

// The members of one chain or list as a record reads them: none is missing, none comes
// twice. An event stream of a long song reads millions of them.
class CReadChain {
public:
    explicit CReadChain(const char* what) : m_what(what) {}
    void Add(const void* p) {
        if (p == nullptr) {
            throw CArchiveException(CArchiveException::badIndex,
                                    std::string(m_what) + " misses an object");
        }
        if (!m_seen.Insert(p, 1)) {
            throw CArchiveException(CArchiveException::badIndex,
                                    std::string(m_what) + " holds the same object twice");
        }
    }
    bool Holds(const void* p) const { return p != nullptr && m_seen.Find(p) != nullptr; }

private:
    const char* m_what;
    CPointerMap<char> m_seen; // the value is unused
};

} // namespace QV
