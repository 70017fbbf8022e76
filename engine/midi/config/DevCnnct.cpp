/*
 * Ties ports to devices within one configuration and keeps the ties consistent. A connection
 * carries a direction only when its own flag and its port's capability agree, and GetDirections is
 * where the two are combined for the searches by device. A device also points back at its output
 * connection: Attach sets that pointer and RemoveConnection clears it, so a connection should
 * leave through RemoveConnection rather than a bare delete. The list owns its connections, and its
 * order decides which match a search returns first.
 */
#include "engine/midi/config/DevCnnct.h"

#include "engine/midi/config/ConfigManager.h"

namespace QV {

IMPLEMENT_SERIAL(CMidiDeviceConnection, CDrawMidiConfigNode, 513 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CListMidiDeviceConnection, CMidiConfigNode, 513 | VERSIONABLE_SCHEMA)

CMidiDeviceConnection::CMidiDeviceConnection(CListMidiDeviceConnection* pList,
                                             CWindowsMidiPort* pPort, CMidiDevice* pDevice)
    : CDrawMidiConfigNode(pList), m_pPort(pPort), m_pDevice(pDevice) {
    // Needs the port and device members, which the initializer list has already set.
    Attach();
    pList->AddTail(this);
    SetModified();
}

CMidiDeviceConnection::CMidiDeviceConnection(const CMidiDeviceConnection& other,
                                             CListMidiDeviceConnection* pList)
    : CDrawMidiConfigNode(pList), m_pPort(other.m_pPort), m_pDevice(other.m_pDevice),
      m_bInput(other.m_bInput), m_bOutput(other.m_bOutput) {
    Attach();
    pList->AddTail(this);
    SetModified();
}

CMidiDeviceConnection::~CMidiDeviceConnection() {
    // Takes the connection out of its list only; the device's pointer to it is cleared by
    // RemoveConnection, not here.
    LeaveOwnerList<CListMidiDeviceConnection>(this);
}

// A device holds a single output connection, so the one attached last replaces an earlier one.
// Connections without a port, or whose port has no output, leave the pointer alone.
void CMidiDeviceConnection::Attach() {
    if (m_pDevice != nullptr && m_pPort != nullptr && m_pPort->m_bOutput) {
        m_pDevice->m_pOutputConnection = this;
    }
}

void CMidiDeviceConnection::Serialize(CArchive& ar) {
    CDrawMidiConfigNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(m_pPort);
        ar.WriteObject(m_pDevice);
        ar << static_cast<BYTE>(m_bInput) << static_cast<BYTE>(m_bOutput);
        for (BOOL b : m_bChannels) {
            ar << static_cast<std::int32_t>(b);
        }
        return;
    }
    // The schema is that of this record, so it is fetched before the port and the device, objects
    // in their own right, are read.
    const UINT nSchema = ar.GetObjectSchema();
    ar >> m_pPort >> m_pDevice;
    if (nSchema >= 497) {
        BYTE bInput = 0;
        BYTE bOutput = 0;
        ar >> bInput >> bOutput;
        m_bInput = bInput;
        m_bOutput = bOutput;
    } else {
        // Records before schema 497 hold no direction bytes. With both flags on, the port's
        // capabilities alone decide the directions.
        m_bInput = TRUE;
        m_bOutput = TRUE;
    }
    for (BOOL& b : m_bChannels) {
        std::int32_t v = 0;
        ar >> v;
        b = v;
    }
}

void CMidiDeviceConnection::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    ReportConfigLine(context, pCallback,
                     "      Connect port=" + (m_pPort != nullptr ? m_pPort->m_strName : "NULL") +
                         " to device=" + (m_pDevice != nullptr ? m_pDevice->m_strName : "NULL"));
}

// Both results are written in every case, FALSE for a connection without a port, so callers may
// pass unset variables. The return value tells whether at least one direction is carried.
BOOL CMidiDeviceConnection::GetDirections(BOOL& bInput, BOOL& bOutput) const {
    bInput = m_pPort != nullptr && m_bInput && m_pPort->m_bInput;
    bOutput = m_pPort != nullptr && m_bOutput && m_pPort->m_bOutput;
    return bInput || bOutput;
}

BOOL CMidiDeviceConnection::CarriesInput() const {
    BOOL bIn = FALSE;
    BOOL bOut = FALSE;
    GetDirections(bIn, bOut);
    return bIn;
}

BOOL CMidiDeviceConnection::CarriesOutput() const {
    BOOL bIn = FALSE;
    BOOL bOut = FALSE;
    GetDirections(bIn, bOut);
    return bOut;
}

// Callers pass FALSE for bMarkModified to change the flag without causing the configuration to be
// saved.
void CMidiDeviceConnection::SetInput(BOOL b, BOOL bMarkModified) {
    if (bMarkModified) {
        SetModified();
    }
    m_bInput = b;
}

void CMidiDeviceConnection::SetOutput(BOOL b, BOOL bMarkModified) {
    if (bMarkModified) {
        SetModified();
    }
    m_bOutput = b;
}

void CMidiDeviceConnection::SetDirections(BOOL bInput, BOOL bOutput, BOOL bMarkModified) {
    if (bMarkModified) {
        SetModified();
    }
    m_bInput = bInput;
    m_bOutput = bOutput;
}

void CMidiDeviceConnection::ClosePort() {
    if (m_pPort != nullptr) {
        m_pPort->Close();
    }
}

// Looks first for a light directly under the point, then for one near it. The channel flags come
// from the configuration, looked up by device, and not from this object's own array. TRUE means
// that light was filled in, which alone does not tell whether a channel was toggled.
BOOL CMidiDeviceConnection::ClickChannel(POINT pt, CMidiDeviceConfig* pConfig,
                                         const BOOL reference[16], RECT& light) {
    for (int i = 0; i < 16; ++i) {
        if (!PtInRect(&m_channelLights[i], pt)) {
            continue;
        }
        BOOL* pChannels = pConfig != nullptr ? pConfig->GetDeviceChannels(m_pDevice) : nullptr;
        // Comparing with the state at the start of the drag keeps a light from flipping back when
        // the pointer crosses it again: a channel that began on and is now off no longer equals
        // its reference.
        if (pChannels == nullptr || (pChannels[i] != FALSE) != (reference[i] != FALSE)) {
            return FALSE;
        }
        pChannels[i] = !pChannels[i];
        light = m_channelLights[i];
        SetModified();
        return TRUE;
    }
    for (int i = 0; i < 16; ++i) {
        RECT grown = m_channelLights[i];
        // Grows by the full width and height on each side, so a light from x 100 to 110 is also
        // found from 90 up to 120. Where grown lights overlap, the lower channel wins.
        InflateRect(&grown, RectWidth(grown), RectHeight(grown));
        if (PtInRect(&grown, pt)) {
            light = m_channelLights[i];
            return TRUE;
        }
    }
    return FALSE;
}

void CMidiDeviceConnection::ResetActivity() {
    m_nInputNotes = 0;
    std::fill(std::begin(m_nChannelNotes), std::end(m_nChannelNotes), 0);
}

// The port is asked before the row, so a point on both yields the port. A connection whose port
// the configuration does not use cannot be hit at all, while one without a port is tested by its
// own rectangle alone.
CMidiConfigNode* CMidiDeviceConnection::HitTest(POINT pt, CMidiDeviceConfig* pConfig) {
    if (m_pPort != nullptr) {
        if (pConfig == nullptr || !pConfig->IsPortUsed(m_pPort, TRUE, TRUE)) {
            return nullptr;
        }
        if (CMidiConfigNode* pHit = m_pPort->HitTest(pt, pConfig)) {
            return pHit;
        }
    }
    return PtInRect(&m_rect, pt) ? this : nullptr;
}

// Passes on to the port, which may be shared with other connections of the list and is then
// deselected more than once.
void CMidiDeviceConnection::Deselect(BOOL bClearRect) {
    SetModified();
    m_nSelected = 0;
    if (m_pPort != nullptr) {
        m_pPort->Deselect(bClearRect);
    }
    if (bClearRect) {
        m_rect = RECT{};
    }
}

CListMidiDeviceConnection::~CListMidiDeviceConnection() {
    // Runs while the object is still a CListMidiDeviceConnection, so each element's destructor
    // recognises its owner's class and can take itself out.
    DeleteAllElements();
}

void CListMidiDeviceConnection::Serialize(CArchive& ar) {
    CMidiConfigNode::Serialize(ar);
    SerializeElements(ar);
}

CMidiConfigNode* CListMidiDeviceConnection::HitTest(POINT pt, CMidiDeviceConfig* pConfig) {
    for (CMidiDeviceConnection* p : *this) {
        if (CMidiConfigNode* pHit = p->HitTest(pt, pConfig)) {
            return pHit;
        }
    }
    return nullptr;
}

void CListMidiDeviceConnection::Deselect(BOOL bClearRect) {
    SetModified();
    m_nSelected = 0;
    for (CMidiDeviceConnection* p : *this) {
        p->Deselect(bClearRect);
    }
}

void CListMidiDeviceConnection::Report(DWORD_PTR context, ReportLineCallback pCallback) const {
    if (IsEmpty()) {
        ReportConfigLine(context, pCallback, "          none");
        return;
    }
    for (const CMidiDeviceConnection* p : *this) {
        p->Report(context, pCallback);
    }
}

// Tests the port's capabilities, not the connection's direction flags, and needs just one of the
// requested directions to be present. A null port matches nothing, so unassigned connections are
// not found this way.
CMidiDeviceConnection* CListMidiDeviceConnection::FindConnection(const CWindowsMidiPort* pPort,
                                                                 BOOL bInput, BOOL bOutput) const {
    for (CMidiDeviceConnection* p : *this) {
        if (p->m_pPort == pPort && pPort != nullptr &&
            ((bInput && pPort->m_bInput) || (bOutput && pPort->m_bOutput))) {
            return p;
        }
    }
    return nullptr;
}

CMidiDeviceConnection* CListMidiDeviceConnection::FindByDevice(const CMidiDevice* pDevice) const {
    for (CMidiDeviceConnection* p : *this) {
        // CarriesOutput also rejects unassigned connections, so a device known only by a
        // placeholder gives null.
        if (p->m_pDevice == pDevice && p->CarriesOutput()) {
            return p;
        }
    }
    return nullptr;
}

CMidiDeviceConnection*
CListMidiDeviceConnection::FindInputByDevice(const CMidiDevice* pDevice) const {
    for (CMidiDeviceConnection* p : *this) {
        if (p->m_pDevice == pDevice && p->CarriesInput()) {
            return p;
        }
    }
    return nullptr;
}

BOOL CListMidiDeviceConnection::HasDevice(const CMidiDevice* pDevice) const {
    for (const CMidiDeviceConnection* p : *this) {
        BOOL bIn = FALSE;
        BOOL bOut = FALSE;
        if (p->m_pDevice == pDevice && p->m_pPort != nullptr && p->GetDirections(bIn, bOut)) {
            return TRUE;
        }
    }
    return FALSE;
}

// Tells whether each direction the device has is served by a port. The connection's own flags play
// no part. A port counts for one side, input if it has input and otherwise output, so a device
// with both directions needs two connections. pDevice must not be null.
BOOL CListMidiDeviceConnection::CoversDevice(const CMidiDevice* pDevice) const {
    bool bInputServed = false;
    bool bOutputServed = false;
    for (const CMidiDeviceConnection* p : *this) {
        if (p->m_pDevice != pDevice || p->m_pPort == nullptr) {
            continue;
        }
        if (p->m_pPort->m_bInput) {
            bInputServed = true;
        } else {
            bOutputServed = true;
        }
    }
    return (!pDevice->m_bInput || bInputServed) && (!pDevice->m_bOutput || bOutputServed);
}

// Replaces the device's unassigned entries and those whose port shares a direction with the new
// one. With input port A and output port B connected, adding output port C drops B and keeps A. A
// null port adds an unassigned entry and replaces nothing.
CMidiDeviceConnection* CListMidiDeviceConnection::AddConnection(CWindowsMidiPort* pPort,
                                                                CMidiDevice* pDevice) {
    SetModified();
    if (pPort != nullptr) {
        // Collected first, because RemoveConnection takes elements out of the list and would
        // invalidate the loop's iterator.
        std::vector<CMidiDeviceConnection*> replaced;
        for (CMidiDeviceConnection* p : *this) {
            if (p->m_pDevice != pDevice) {
                continue;
            }
            if (p->m_pPort == nullptr || (p->m_pPort->m_bInput && pPort->m_bInput) ||
                (p->m_pPort->m_bOutput && pPort->m_bOutput)) {
                replaced.push_back(p);
            }
        }
        for (CMidiDeviceConnection* p : replaced) {
            RemoveConnection(p);
        }
    }
    return new CMidiDeviceConnection(this, pPort, pDevice);
}

void CListMidiDeviceConnection::RemoveConnection(CMidiDeviceConnection* pConnection) {
    SetModified();
    // The device forgets the connection going, whatever its port has become since.
    if (pConnection->m_pDevice != nullptr &&
        (pConnection->m_pPort == nullptr || pConnection->m_pPort->m_bOutput ||
         pConnection->m_pDevice->m_pOutputConnection == pConnection)) {
        pConnection->m_pDevice->m_pOutputConnection = nullptr;
    }
    // The destructor removes the connection from its owner list again, which then finds nothing.
    // The caller's pointer is dead afterwards.
    RemoveAll(pConnection);
    delete pConnection;
}

// Swaps the connection with the nearest one on the same port and leaves those of other ports in
// place. With A1, B1, A2 in the list, moving A2 to the front gives A2, B1, A1. FALSE means no
// neighbour on that port, no port, or not in this list.
BOOL CListMidiDeviceConnection::MoveConnection(CMidiDeviceConnection* pConnection,
                                               BOOL bTowardsFront) {
    SetModified();
    if (pConnection->m_pPort == nullptr) {
        return FALSE;
    }
    auto it = std::find(m_elements.begin(), m_elements.end(), pConnection);
    if (it == m_elements.end()) {
        return FALSE;
    }
    auto other = m_elements.end();
    if (bTowardsFront) {
        // No break here: the last match before the connection is the nearest one.
        for (auto p = m_elements.begin(); p != it; ++p) {
            if ((*p)->m_pPort == pConnection->m_pPort) {
                other = p;
            }
        }
    } else {
        for (auto p = std::next(it); p != m_elements.end(); ++p) {
            if ((*p)->m_pPort == pConnection->m_pPort) {
                other = p;
                break;
            }
        }
    }
    if (other == m_elements.end()) {
        return FALSE;
    }
    // Swaps the pointers held in the two places; the connection objects themselves do not move.
    std::iter_swap(it, other);
    return TRUE;
}

} // namespace QV
