/*
 * Gives the nodes of the configuration tree their common behaviour: storing the owner link,
 * keeping a selection value and passing a change up to the manager. The base versions of drawing
 * and hit testing do nothing, so a derived node overrides what it needs. Reading takes the fields
 * in the order storing wrote them, the node part before the rectangle. The text helpers build the
 * pieces of report lines, and ReportConfigLine drops a line when no callback is given.
 */
#include "engine/midi/config/ConfigNode.h"

#include "engine/midi/config/ConfigManager.h"

#include <charconv>

namespace QV {

IMPLEMENT_DYNAMIC(CMidiConfigNode, CObject)
IMPLEMENT_DYNAMIC(CDrawMidiConfigNode, CMidiConfigNode)

CMidiConfigNode::CMidiConfigNode(CMidiConfigNode* pOwner) : m_pOwner(pOwner) {
    // The mark travels up through the owner, so a node built without one has no manager to reach.
    if (pOwner != nullptr) {
        SetModified();
    }
}

void CMidiConfigNode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteObject(m_pOwner);
    } else {
        auto* pOwner = static_cast<CMidiConfigNode*>(ar.ReadObject(RUNTIME_CLASS(CMidiConfigNode)));
        // A damaged file may name the node itself, or a node below it, as its owner; the
        // walks up the owners would then never end. The owners read so far form chains
        // without a loop, so this walk ends.
        for (const CMidiConfigNode* p = pOwner; p != nullptr; p = p->m_pOwner) {
            if (p == this) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "a node of the configuration is its own owner");
            }
        }
        m_pOwner = pOwner;
    }
}

SIZE CMidiConfigNode::Draw(BOOL, BOOL, CDC*, int, CMidiDeviceConfig*) {
    return SIZE{};
}

CMidiConfigNode* CMidiConfigNode::HitTest(POINT, CMidiDeviceConfig*) {
    return nullptr;
}

void CMidiConfigNode::Select(int nValue, int) {
    m_nSelected = nValue;
}

void CMidiConfigNode::Deselect(BOOL) {
    m_nSelected = 0;
}

void CMidiConfigNode::SetModified() {
    if (CMidiDeviceConfigManager* pManager = GetConfigManager()) {
        pManager->m_bModified = TRUE;
    }
}

void CDrawMidiConfigNode::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_rect.left << m_rect.top << m_rect.right << m_rect.bottom;
    } else {
        ar >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom;
    }
}

void CDrawMidiConfigNode::Deselect(BOOL bClearRect) {
    CMidiConfigNode::Deselect(bClearRect);
    if (bClearRect) {
        m_rect = RECT{};
    }
}

std::string ConfigIntText(long long nValue) {
    // The longest value, the least long long, takes 20 characters with its sign, so the conversion
    // cannot run out of room and its error code needs no check.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, nValue);
    return std::string(buffer, r.ptr);
}

std::string ConfigIntText3(int nValue) {
    // Widened before negating, because the negative of the least int does not fit an int.
    std::string digits = ConfigIntText(nValue < 0 ? -static_cast<long long>(nValue) : nValue);
    // The sign counts towards the width of three: 7 gives "007", -5 gives "-05" and -123 stays
    // "-123".
    while (digits.size() < 3 - (nValue < 0 ? 1u : 0u)) {
        digits.insert(digits.begin(), '0');
    }
    return nValue < 0 ? "-" + digits : digits;
}

void ReportConfigLine(DWORD_PTR context, ReportLineCallback pCallback, const std::string& line) {
    if (pCallback != nullptr) {
        pCallback(context, line.c_str());
    }
}

} // namespace QV
