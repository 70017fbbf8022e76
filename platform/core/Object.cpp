// The process-wide class registry and the CObject base.
#include "platform/core/Object.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace {

using ClassMap = std::unordered_map<std::string_view, const CRuntimeClass*>;

// Built on first use, so registrars in any translation unit may run in any order. The
// keys view the classes' own names, which live as long as the program.
ClassMap& Registry() {
    static ClassMap map(512);
    return map;
}

} // namespace

namespace {

// The watches of this thread, newest first.
thread_local CObjectDeathWatch* t_pFirstWatch = nullptr;

} // namespace

// The new watch becomes the head of a list linked through the watches themselves. The list belongs
// to the running thread, so a watch must be destroyed on the thread that made it.
CObjectDeathWatch::CObjectDeathWatch() : m_pNext(t_pFirstWatch) {
    if (m_pNext != nullptr) {
        m_pNext->m_pPrev = this;
    }
    t_pFirstWatch = this;
}

// Unlinks from any place in the list, so watches need not end in reverse order. A null m_pPrev
// marks the head.
CObjectDeathWatch::~CObjectDeathWatch() {
    if (m_pPrev != nullptr) {
        m_pPrev->m_pNext = m_pNext;
    } else {
        t_pFirstWatch = m_pNext;
    }
    if (m_pNext != nullptr) {
        m_pNext->m_pPrev = m_pPrev;
    }
}

namespace {

ObjectReleaseHook s_pReleaseHook = nullptr;

} // namespace

void SetObjectReleaseHook(ObjectReleaseHook pHook) {
    s_pReleaseHook = pHook;
}

ObjectReleaseHook GetObjectReleaseHook() {
    return s_pReleaseHook;
}

CObject::CObject() {
    // Only the CObject part exists yet: a watch may keep the address, but a virtual call on it
    // would reach CObject's own version.
    if (t_pFirstWatch != nullptr) {
        t_pFirstWatch->ObjectCreated(this);
    }
}

// Delegating makes a copy announce itself to the newest watch like any new object.
CObject::CObject(const CObject&) : CObject() {}

CObject::~CObject() {
    // The link is read after the call returns, so a watch must not be destroyed inside its own
    // ObjectDestroyed.
    for (CObjectDeathWatch* p = t_pFirstWatch; p != nullptr; p = p->m_pNext) {
        p->ObjectDestroyed(this);
    }
}

const CRuntimeClass CObject::runtimeClass{"CObject", 0xFFFFu, nullptr, nullptr};

static const CRuntimeClassRegistrar s_registrar_CObject(&CObject::runtimeClass);

CRuntimeClassRegistrar::CRuntimeClassRegistrar(const CRuntimeClass* pClass) {
    if (pClass == nullptr || pClass->m_lpszClassName == nullptr) {
        return;
    }
    // emplace keeps an entry already there: registering the same descriptor twice passes, while a
    // different one under that name aborts.
    const auto [it, bAdded] = Registry().emplace(std::string_view(pClass->m_lpszClassName), pClass);
    if (!bAdded && it->second != pClass) {
        std::fprintf(stderr, "Two run-time classes are registered under the name \"%s\"\n",
                     pClass->m_lpszClassName);
        std::abort();
    }
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    const ClassMap& map = Registry();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject == nullptr ? nullptr : m_pfnCreateObject();
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    if (pBaseClass == nullptr) {
        return false;
    }
    // The walk starts at this class, so a class counts as derived from itself. Descriptors are
    // compared by address, not by name.
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
        if (p == pBaseClass) {
            return true;
        }
    }
    return false;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &runtimeClass;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}
