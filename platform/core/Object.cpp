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

const CRuntimeClass CObject::runtimeClass{"CObject", 0xFFFFu, nullptr, nullptr};

static const CRuntimeClassRegistrar s_registrar_CObject(&CObject::runtimeClass);

CRuntimeClassRegistrar::CRuntimeClassRegistrar(const CRuntimeClass* pClass) {
    if (pClass == nullptr || pClass->m_lpszClassName == nullptr) {
        return;
    }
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
