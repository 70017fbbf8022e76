// The MIDI device configuration model: one tree of small serializable nodes under the
// configuration manager (ports, devices with banks, programs and drum notes,
// configurations with their connections). Every node knows its owner (the list it stands
// in, or for a list the object holding it); every change marks the manager modified, and
// the idle pass saves the tree while the mark is set.
//
// Lists own their elements: an element appends itself to the list given as its owner and
// removes every occurrence of itself from it when it is deleted.
//
// The song model reaches devices and configurations through this model's headers: what
// it calls is inline here or virtual, so the song's library needs none of this library's
// code at link time.
#pragma once

#include "platform/core/Archive.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"
#include "platform/midi/MidiClock.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <string>

class CDC;

namespace QV {

class CMidiDeviceConfig;
class CMidiDeviceConfigManager;

// The sink of the text reports: one call per line, with the caller's context value (as
// wide as a pointer, so that it can carry the caller's object).
using ReportLineCallback = void (*)(DWORD_PTR context, const char* line);

class CMidiConfigNode : public CObject {
    DECLARE_DYNAMIC(CMidiConfigNode)
public:
    CMidiConfigNode() = default;
    // Marks the configuration modified through the owner when one is given.
    explicit CMidiConfigNode(CMidiConfigNode* pOwner);
    CMidiConfigNode(const CMidiConfigNode&) = delete;
    CMidiConfigNode& operator=(const CMidiConfigNode&) = delete;
    ~CMidiConfigNode() override = default;

    // Writes or reads the owner as an object reference.
    void Serialize(CArchive& ar) override;

    virtual void SetOwner(CMidiConfigNode*) {}
    // The manager at the root of the tree, or null for a tree without one.
    virtual CMidiDeviceConfigManager* GetConfigManager() const {
        return m_pOwner != nullptr ? m_pOwner->GetConfigManager() : nullptr;
    }
    // The configuration the node belongs to, or null.
    virtual CMidiDeviceConfig* GetDeviceConfig() const {
        return m_pOwner != nullptr ? m_pOwner->GetDeviceConfig() : nullptr;
    }
    // Draws the node as one row of the diagram; the base draws nothing.
    virtual SIZE Draw(BOOL bDraw, BOOL bShowInOut, CDC* pDC, int nTop, CMidiDeviceConfig* pConfig);
    virtual CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig);
    virtual void Select(int nValue, int nIgnored);
    virtual void Deselect(BOOL bClearRect);

    // Sets the manager's modified mark, when there is a manager.
    void SetModified();

    CMidiConfigNode* GetOwner() const { return m_pOwner; }
    // Sets the owner without marking anything (loading and taking over lists).
    void ReplaceOwner(CMidiConfigNode* pOwner) { m_pOwner = pOwner; }
    int GetSelected() const { return m_nSelected; }

protected:
    // Whether a destructor may follow and free what the node points at: not while the
    // archive frees the objects of a failed load, each on its own.
    static bool MayWalkOnDestruction() { return !CArchive::IsFreeingFailedLoad(); }
    // Takes the node out of its owner when the owner is a list of that kind (a file may
    // name any node as the owner); for destructors, which must not throw.
    template <class TList, class T> void LeaveOwnerList(const T* pThis) {
        if (m_pOwner != nullptr && MayWalkOnDestruction() &&
            m_pOwner->IsKindOf(RUNTIME_CLASS(TList))) {
            static_cast<TList*>(m_pOwner)->RemoveAll(pThis);
        }
    }
    // Deletes an object the node owns, but not while a failed load is freed.
    template <class T> static void DeleteOwned(T*& p) {
        if (MayWalkOnDestruction()) {
            delete p;
        }
        p = nullptr;
    }

    CMidiConfigNode* m_pOwner = nullptr;
    int m_nSelected = 0;
};

// A node drawn in the diagram: it keeps where it was drawn.
class CDrawMidiConfigNode : public CMidiConfigNode {
    DECLARE_DYNAMIC(CDrawMidiConfigNode)
public:
    CDrawMidiConfigNode() = default;
    explicit CDrawMidiConfigNode(CMidiConfigNode* pOwner) : CMidiConfigNode(pOwner) {}

    // The node part, then the rectangle as 16 raw bytes.
    void Serialize(CArchive& ar) override;
    void Deselect(BOOL bClearRect) override;
    virtual BOOL IsPort() const = 0;

    RECT m_rect{};
};

// A list node of element pointers, in insertion order.
template <class T> class CMidiConfigList : public CMidiConfigNode {
public:
    using iterator = typename std::list<T*>::iterator;
    using const_iterator = typename std::list<T*>::const_iterator;

    CMidiConfigList() = default;
    explicit CMidiConfigList(CMidiConfigNode* pOwner) : CMidiConfigNode(pOwner) {}

    iterator begin() { return m_elements.begin(); }
    iterator end() { return m_elements.end(); }
    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }
    bool IsEmpty() const { return m_elements.empty(); }
    size_t GetCount() const { return m_elements.size(); }
    T* GetHead() const { return m_elements.empty() ? nullptr : m_elements.front(); }
    T* GetTail() const { return m_elements.empty() ? nullptr : m_elements.back(); }
    bool Contains(const T* p) const {
        return std::find(m_elements.begin(), m_elements.end(), p) != m_elements.end();
    }

    void AddTail(T* p) { m_elements.push_back(p); }
    void AddHead(T* p) { m_elements.push_front(p); }
    void InsertBefore(const T* pBefore, T* p) {
        m_elements.insert(std::find(m_elements.begin(), m_elements.end(), pBefore), p);
    }
    // Removes every occurrence; the element stays alive.
    void RemoveAll(const T* p) { m_elements.remove(const_cast<T*>(p)); }
    // Empties the list without deleting the elements.
    void RemoveAllElements() { m_elements.clear(); }
    // Deletes every element (each removes itself from the list). While a failed load is
    // freed the elements are only forgotten: the archive frees each of them itself.
    void DeleteAllElements() {
        if (!this->MayWalkOnDestruction()) {
            m_elements.clear();
            return;
        }
        while (!m_elements.empty()) {
            T* p = m_elements.front();
            delete p;
            m_elements.remove(p);
        }
    }

protected:
    // The node part, then a 16-bit count and the elements as objects.
    void SerializeElements(CArchive& ar) {
        if (ar.IsStoring()) {
            ar << static_cast<WORD>(m_elements.size());
            for (T* p : m_elements) {
                ar.WriteObject(p);
            }
        } else {
            WORD nCount = 0;
            ar >> nCount;
            for (WORD i = 0; i < nCount; ++i) {
                m_elements.push_back(static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T))));
            }
        }
    }

    std::list<T*> m_elements;
};

// A list whose elements the user can move one place towards the front or the back.
template <class T> class ClistWithMoveUpAndDown : public CMidiConfigList<T> {
public:
    using CMidiConfigList<T>::CMidiConfigList;

    void MoveUpOrDown(T* p, BOOL bTowardsFront) {
        this->SetModified();
        auto& l = this->m_elements;
        auto it = std::find(l.begin(), l.end(), p);
        if (it == l.end()) {
            return;
        }
        if (bTowardsFront) {
            if (it != l.begin()) {
                l.splice(std::prev(it), l, it);
            }
        } else {
            auto next = std::next(it);
            if (next != l.end()) {
                l.splice(it, l, next);
            }
        }
    }
};

// Report helpers: "%i" and "%03i" in plain ASCII.
std::string ConfigIntText(long long nValue);
std::string ConfigIntText3(int nValue);
void ReportConfigLine(DWORD_PTR context, ReportLineCallback pCallback, const std::string& line);

} // namespace QV
