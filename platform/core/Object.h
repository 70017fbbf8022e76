// Run-time classes and the base of every serializable object.
//
// Every class that a score file or a configuration file can hold registers a
// CRuntimeClass: its stored name, its schema (with VERSIONABLE_SCHEMA for classes whose
// readers accept any schema), a factory and its base class. The archive finds a class by
// its stored name when it reads a file, so classes that only old files contain register
// too. Classes in a namespace register under their name without the namespace.
#pragma once

#include "platform/core/Types.h"

#include <string_view>

class CArchive;
class CObject;

constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
    const char* m_lpszClassName;
    UINT m_wSchema;                    // 0xFFFF for classes that cannot be serialized
    CObject* (*m_pfnCreateObject)();   // null for abstract or dynamic-only classes
    const CRuntimeClass* m_pBaseClass; // null for CObject

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    bool IsSerializable() const { return (m_wSchema & 0xFFFF) != 0xFFFF; }
    // The schema without the versionable flag.
    UINT GetSchemaNumber() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }
    bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }

    // The registered class with this stored name, or null. Names compare exactly.
    static const CRuntimeClass* FromName(std::string_view name);
};

// Adds a class to the process-wide registry; used by the IMPLEMENT_ macros. A second
// class under a stored name that is already taken is a fault of the program, which could
// not tell the two apart in a file: the registration writes the name to stderr and
// aborts, at start-up, before any file is read.
struct CRuntimeClassRegistrar {
    explicit CRuntimeClassRegistrar(const CRuntimeClass* pClass);
};

// While it lives, the newest watch of a thread is told of every CObject made on that
// thread, and every watch of the thread of every CObject destroyed: a loading archive
// learns so which objects its load made and which of them are gone already.
class CObjectDeathWatch {
public:
    CObjectDeathWatch();
    CObjectDeathWatch(const CObjectDeathWatch&) = delete;
    CObjectDeathWatch& operator=(const CObjectDeathWatch&) = delete;
    virtual ~CObjectDeathWatch();
    virtual void ObjectCreated(CObject* pOb) = 0;
    virtual void ObjectDestroyed(const CObject* pOb) = 0;

private:
    friend class CObject;
    CObjectDeathWatch* m_pPrev = nullptr;
    CObjectDeathWatch* m_pNext = nullptr;
};

class CObject {
public:
    virtual ~CObject();

    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Writes or reads the object's own record; the base has no fields.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* pClass) const;
    // True when the object's class is exactly pClass (not a class derived from it).
    bool IsExactly(const CRuntimeClass* pClass) const { return GetRuntimeClass() == pClass; }
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

    static const CRuntimeClass runtimeClass;

protected:
    CObject();
    CObject(const CObject&);
    CObject& operator=(const CObject&) = default;
};

// Prepares an object of a failed load to be freed on its own: its destructor must then
// leave the objects it holds alone, since the load frees each of them itself. The undo
// library installs it (a detached undoable object frees nothing through its destructor).
using ObjectReleaseHook = void (*)(CObject* pOb);
void SetObjectReleaseHook(ObjectReleaseHook pHook);
ObjectReleaseHook GetObjectReleaseHook();

#define RUNTIME_CLASS(class_name) (&class_name::runtimeClass)

#define DECLARE_DYNAMIC(class_name)                                                           \
public:                                                                                       \
    static const CRuntimeClass runtimeClass;                                                  \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                         \
    DECLARE_DYNAMIC(class_name)                                                               \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

// Implementation macros take the class name as written inside its own namespace; the
// stored name is that text ("CSong" for QV::CSong when used inside namespace QV).
#define QUILLORA_IMPLEMENT_RUNTIMECLASS(class_name, stored_name, base_class, schema, factory)  \
    const CRuntimeClass class_name::runtimeClass{stored_name, schema, factory,                \
                                                 RUNTIME_CLASS(base_class)};                   \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return &runtimeClass; }        \
    static const CRuntimeClassRegistrar s_registrar_##class_name(&class_name::runtimeClass);

#define IMPLEMENT_DYNAMIC(class_name, base_class)                                             \
    QUILLORA_IMPLEMENT_RUNTIMECLASS(class_name, #class_name, base_class, 0xFFFFu, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class)                                           \
    CObject* class_name::CreateObject() { return new class_name; }                            \
    QUILLORA_IMPLEMENT_RUNTIMECLASS(class_name, #class_name, base_class, 0xFFFFu,             \
                                    &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class, schema)                                      \
    CObject* class_name::CreateObject() { return new class_name; }                            \
    QUILLORA_IMPLEMENT_RUNTIMECLASS(class_name, #class_name, base_class, schema,              \
                                    &class_name::CreateObject)

// For a class whose stored name differs from its C++ name.
#define IMPLEMENT_SERIAL_NAMED(class_name, stored_name, base_class, schema)                   \
    CObject* class_name::CreateObject() { return new class_name; }                            \
    QUILLORA_IMPLEMENT_RUNTIMECLASS(class_name, stored_name, base_class, schema,              \
                                    &class_name::CreateObject)
