// The configuration's diagram: a table drawn by the model itself, one group of rows per
// port the configuration uses (the port's row, then a row per device connected to it),
// then the unassigned devices, under a title and a header row; each device row has a
// record indicator and 16 playback-channel lights. One routine measures the table (for
// scrolling and zoom), draws it, and keeps where every port, connection, record light and
// channel light was drawn, so that clicks can be mapped back to them (HitTest,
// ClickChannel). Everything is in the logical units of the caller's drawing context.
//
// The frame metrics and the highlight colours of the desktop are fixed values here: the
// engine has no window system to ask.
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/Port.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace QV {

namespace {

// The unit of the layout: a window frame's width and height.
constexpr int kFrameWidth = 4;
constexpr int kFrameHeight = 4;

constexpr COLORREF kHighlight = RGB(0, 120, 215);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kDefaultDeviceName = RGB(0, 128, 0);
constexpr COLORREF kDefaultDeviceNameSelected = RGB(0, 255, 0);
constexpr COLORREF kRecordLight = RGB(128, 0, 0);
constexpr COLORREF kRecordLightOn = RGB(255, 0, 0);
constexpr COLORREF kChannelSounding = RGB(0, 255, 0);
constexpr COLORREF kChannelSoundingDisabled = RGB(0, 0, 0);
constexpr COLORREF kChannelEnabled = RGB(224, 255, 224);
constexpr COLORREF kChannelDisabled = RGB(192, 192, 192);

constexpr std::string_view kExternalDevice = "External Device";
constexpr std::string_view kSoftwareSynth = "Software Synth";

using L = CMidiDeviceConfig;

// The drawing context's current font with weight 600; the title font is also a third
// taller and never underlined.
void CreateDiagramFont(CDC* pDC, CFont& font, bool bTitle) {
    LOGFONT lf;
    if (CFont* pCurrent = pDC->GetCurrentFont()) {
        pCurrent->GetLogFont(&lf);
    }
    lf.lfWeight = 600;
    if (bTitle) {
        lf.lfHeight = lf.lfHeight * 4 / 3;
        lf.lfUnderline = 0;
    }
    font.CreateFontIndirect(&lf);
}

int TextHeight(const CDC* pDC) {
    TEXTMETRIC tm;
    pDC->GetTextMetrics(&tm);
    return tm.tmHeight;
}

int TextWidth(const CDC* pDC, std::string_view text) {
    return pDC->GetTextExtent(text).cx;
}

// A circle (an ellipse in its box) outlined with the current pen and filled with the colour.
void DrawLight(CDC* pDC, const RECT& box, COLORREF fill) {
    // Four cubic arcs; 0.5523 places the control points of a quarter circle.
    const double rx = (box.right - box.left) / 2.0;
    const double ry = (box.bottom - box.top) / 2.0;
    const double cx = box.left + rx;
    const double cy = box.top + ry;
    const double kx = rx * 0.5523;
    const double ky = ry * 0.5523;
    auto pt = [](double x, double y) {
        return POINT{static_cast<LONG>(x < 0 ? x - 0.5 : x + 0.5),
                     static_cast<LONG>(y < 0 ? y - 0.5 : y + 0.5)};
    };
    const POINT arcs[12] = {
        pt(cx + rx, cy + ky), pt(cx + kx, cy + ry), pt(cx, cy + ry),
        pt(cx - kx, cy + ry), pt(cx - rx, cy + ky), pt(cx - rx, cy),
        pt(cx - rx, cy - ky), pt(cx - kx, cy - ry), pt(cx, cy - ry),
        pt(cx + kx, cy - ry), pt(cx + rx, cy - ky), pt(cx + rx, cy),
    };
    CBrush brush(fill);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    const POINT oldPosition = pDC->GetCurrentPosition();
    pDC->BeginPath();
    pDC->MoveTo(pt(cx + rx, cy));
    pDC->PolyBezierTo(arcs, 12);
    pDC->CloseFigure();
    pDC->EndPath();
    pDC->StrokeAndFillPath();
    pDC->MoveTo(oldPosition);
    pDC->SelectObject(pOldBrush);
}

// A box outlined with the current pen and filled with the light grey stock brush.
void DrawGreyBox(CDC* pDC, const RECT& box) {
    CGdiObject* pOldBrush = pDC->SelectStockObject(LTGRAY_BRUSH);
    pDC->Rectangle(&box);
    if (pOldBrush != nullptr) {
        pDC->SelectObject(pOldBrush->m_hObject);
    }
}

void DrawSeparator(CDC* pDC, const int* layout, int y) {
    pDC->MoveTo(layout[L::kDiagramLeft], y);
    pDC->LineTo(layout[L::kDiagramRight], y);
}

// The row's highlight, when it is selected: the row filled with the highlight colour and
// its text in the highlight's text colour over a transparent background.
void BeginSelectedRow(CDC* pDC, const RECT& row, const int* layout) {
    RECT band = row;
    band.right = layout[L::kDiagramRight];
    CBrush highlight(kHighlight);
    pDC->FillRect(&band, &highlight);
    pDC->SetTextColor(kHighlightText);
    pDC->SetBkMode(TRANSPARENT);
}

// The first connection of the configuration to the port, or null.
const CMidiDeviceConnection* FirstConnectionToPort(const CMidiDeviceConfig* pConfig,
                                                   const CWindowsMidiPort* pPort) {
    if (pConfig->GetConnections() != nullptr) {
        for (const CMidiDeviceConnection* p : *pConfig->GetConnections()) {
            if (p->m_pPort == pPort) {
                return p;
            }
        }
    }
    return nullptr;
}

// The device GetDefaultOutputDevice answers, found without storing it or resetting the
// metronome: a paint must not change the model (a change would have the configuration
// file written again after every paint while no output is open).
CMidiDevice* DefaultOutputDeviceOf(CMidiDeviceConfig* pConfig) {
    if (pConfig->m_pDefaultOutput != nullptr) {
        return pConfig->m_pDefaultOutput;
    }
    std::string name = GetDefaultMidiOutputPortName();
    if (!name.empty()) {
        ReplaceBracketsWithParentheses(name);
        if (CMidiDevice* pDevice = pConfig->FindDeviceByPortName(name)) {
            return pDevice;
        }
    }
    return pConfig->ChooseDefaultDevice(nullptr);
}

} // namespace

SIZE CMidiDeviceConfig::LayOutDiagram(BOOL bDraw, BOOL bShowInOut, CDC* pDC,
                                      std::vector<CDrawMidiConfigNode*>& rows) {
    rows.clear();
    int* v = m_nLayout;
    const CMidiDeviceConfigManager* pManager = GetConfigManager();
    CListMidiDeviceConnection* pConnections = m_pConnections;

    CFont header;
    CreateDiagramFont(pDC, header, false);

    // The widths of the captions and of the widest name.
    BOOL bAnyExternalPort = FALSE;
    int nWidestName = 0;
    if (pConnections != nullptr) {
        CFont* pOldFont = pDC->SelectObject(&header);
        for (const CMidiDeviceConnection* p : *pConnections) {
            if (p->m_pPort != nullptr && p->m_pPort->m_bExternal &&
                IsPortUsed(p->m_pPort, TRUE, TRUE)) {
                bAnyExternalPort = TRUE;
            }
            BOOL bIn = FALSE;
            BOOL bOut = FALSE;
            if (p->m_pPort != nullptr && p->GetDirections(bIn, bOut)) {
                nWidestName = std::max(nWidestName, TextWidth(pDC, p->m_pPort->m_strName));
            }
        }
        pDC->SelectObject(pOldFont);
        for (const CMidiDeviceConnection* p : *pConnections) {
            BOOL bIn = FALSE;
            BOOL bOut = FALSE;
            if (p->m_pPort != nullptr && p->m_pDevice != nullptr && p->GetDirections(bIn, bOut)) {
                nWidestName = std::max(nWidestName, TextWidth(pDC, p->m_pDevice->m_strName));
            }
        }
    }
    if (pManager != nullptr && pManager->m_pDevices != nullptr) {
        for (const CMidiDevice* p : *pManager->m_pDevices) {
            if (p->m_bExternal) {
                nWidestName = std::max(nWidestName, TextWidth(pDC, p->m_strName));
            }
        }
    }
    const std::string_view typeCaption = bAnyExternalPort ? kExternalDevice : kSoftwareSynth;

    const int u = kFrameWidth;
    v[kDiagramUnitX] = u;
    v[kDiagramUnitY] = kFrameHeight;
    v[kDiagramLeft] = 2 * u;
    v[kDiagramInColumn] = 2 * u;
    v[kDiagramOutColumn] = v[kDiagramInColumn] + TextWidth(pDC, "In") + 2 * u;
    v[kDiagramTypeColumn] =
        bShowInOut ? v[kDiagramOutColumn] + TextWidth(pDC, "Out") + 4 * u : v[kDiagramLeft];
    v[kDiagramNameColumn] = v[kDiagramTypeColumn] + TextWidth(pDC, typeCaption) + 4 * u;
    v[kDiagramRecColumn] = v[kDiagramNameColumn] + 4 * u + nWidestName;
    v[kDiagramRecordBoxWidth] = 3 * u + 2 * (2 * u);
    v[kDiagramRecordBoxHeight] = 3 * u + 2 * (u / 2);
    v[kDiagramChannelsColumn] = bShowInOut
                                    ? v[kDiagramRecColumn] + v[kDiagramRecordBoxWidth] + 4 * u
                                    : v[kDiagramRecColumn];
    v[kDiagramGroupGap] = 2 * v[kDiagramUnitY];
    v[kDiagramLightSize] = 3 * u;
    v[kDiagramLightGap] = u / 3;
    v[kDiagramBoxMargin] = 2 * u;
    v[kDiagramLightTop] = u / 2;
    v[kDiagramGroupSpace] = u / 3;
    v[kDiagramChannelBoxWidth] = 2 * (9 * (u / 3) + 26 * u);
    v[kDiagramChannelBoxHeight] = 3 * u + 2 * (u / 2);
    v[kDiagramRight] = v[kDiagramChannelsColumn] + v[kDiagramChannelBoxWidth];

    // The header row, in the header font.
    CFont* pOldFont = pDC->SelectObject(&header);
    const int nTextHeight = TextHeight(pDC);
    const int nHeaderY = 2 * v[kDiagramUnitY] + 2 * nTextHeight;
    if (bDraw) {
        if (bShowInOut) {
            pDC->TextOut(v[kDiagramInColumn], nHeaderY, "In");
            pDC->TextOut(v[kDiagramOutColumn], nHeaderY, "Out");
            pDC->TextOut(v[kDiagramRecColumn], nHeaderY, "Rec");
        }
        pDC->TextOut(v[kDiagramTypeColumn], nHeaderY, "Port or Device");
        pDC->TextOut(v[kDiagramNameColumn], nHeaderY, "Name");
        pDC->TextOut(v[kDiagramChannelsColumn], nHeaderY, "Playback Channels");
    }
    pDC->SelectObject(pOldFont);

    // A group per port the configuration uses, in the manager's port order.
    int y = nHeaderY + nTextHeight + 2 * v[kDiagramUnitY];
    if (pManager != nullptr && pManager->m_pPorts != nullptr && pConnections != nullptr) {
        for (CWindowsMidiPort* pPort : *pManager->m_pPorts) {
            if (!IsPortUsed(pPort, TRUE, TRUE)) {
                continue;
            }
            if (bDraw) {
                DrawSeparator(pDC, v, y - v[kDiagramGroupGap] / 2);
            }
            rows.push_back(pPort);
            y += pPort->Draw(bDraw, bShowInOut, pDC, y, this).cy;
            for (CMidiDeviceConnection* p : *pConnections) {
                if (p->m_pPort == pPort) {
                    rows.push_back(p);
                    y += p->Draw(bDraw, bShowInOut, pDC, y, this).cy;
                }
            }
            y += v[kDiagramGroupGap];
        }
    }

    // The devices without a port, under their caption.
    if (pConnections != nullptr) {
        bool bFirst = true;
        for (CMidiDeviceConnection* p : *pConnections) {
            if (!p->IsUnassigned()) {
                continue;
            }
            if (bFirst) {
                bFirst = false;
                y += v[kDiagramGroupGap];
                pOldFont = pDC->SelectObject(&header);
                constexpr std::string_view kCaption = "Unassigned Device(s)";
                if (bDraw) {
                    DrawSeparator(pDC, v, y - v[kDiagramGroupGap] / 2);
                    pDC->TextOut(v[kDiagramNameColumn], y, kCaption);
                }
                y += pDC->GetTextExtent(kCaption).cy;
                pDC->SelectObject(pOldFont);
            }
            rows.push_back(p);
            y += p->Draw(bDraw, bShowInOut, pDC, y, this).cy;
        }
    }

    // The title, centred over the table.
    if (bDraw) {
        CFont title;
        CreateDiagramFont(pDC, title, true);
        pOldFont = pDC->SelectObject(&title);
        const std::string text = "Configuration: " + m_strName;
        pDC->TextOut((v[kDiagramRight] - TextWidth(pDC, text)) / 2, 2 * v[kDiagramUnitY], text);
        pDC->SelectObject(pOldFont);
    }
    return SIZE{v[kDiagramRight], y};
}

SIZE CWindowsMidiPort::Draw(BOOL bDraw, BOOL bShowInOut, CDC* pDC, int nTop,
                            CMidiDeviceConfig* pConfig) {
    const int* v = pConfig->m_nLayout;
    CFont header;
    CreateDiagramFont(pDC, header, false);
    CFont* pOldFont = pDC->SelectObject(&header);
    const int nTextHeight = TextHeight(pDC);
    const int nLines = m_bDetected ? 1 : 2;
    const RECT row{v[L::kDiagramLeft], nTop, v[L::kDiagramNameColumn] + TextWidth(pDC, m_strName),
                   nTop + nLines * nTextHeight};
    if (bDraw) {
        const COLORREF oldText = pDC->GetTextColor();
        const int oldBkMode = pDC->GetBkMode();
        // The band of this row as laid out now (a row moves when the rows above it change).
        if (m_nSelected != 0) {
            BeginSelectedRow(pDC, row, v);
        }
        if (bShowInOut && pConfig->IsPortUsed(this, TRUE, TRUE)) {
            const CMidiDeviceConnection* pFirst = FirstConnectionToPort(pConfig, this);
            if (m_bInput && pFirst != nullptr && pFirst->m_bInput) {
                pDC->TextOut(v[L::kDiagramInColumn], nTop, "In");
            }
            if (m_bOutput && pFirst != nullptr && pFirst->m_bOutput) {
                pDC->TextOut(v[L::kDiagramOutColumn], nTop, "Out");
            }
        }
        pDC->TextOut(v[L::kDiagramTypeColumn], nTop, m_bExternal ? "External Port" : "Internal Port");
        pDC->TextOut(v[L::kDiagramNameColumn], nTop, m_strName);
        if (!m_bDetected) {
            pDC->TextOut(v[L::kDiagramNameColumn], nTop + nTextHeight, "*** Not Detected ***");
        }
        pDC->SetTextColor(oldText);
        pDC->SetBkMode(oldBkMode);
    }
    m_rect = row;
    pDC->SelectObject(pOldFont);
    return SIZE{RectWidth(row), RectHeight(row)};
}

SIZE CMidiDeviceConnection::Draw(BOOL bDraw, BOOL bShowInOut, CDC* pDC, int nTop,
                                 CMidiDeviceConfig* pConfig) {
    if (m_pDevice == nullptr) {
        m_rect = RECT{};
        return SIZE{};
    }
    const int* v = pConfig->m_nLayout;
    const int nTextHeight = TextHeight(pDC);
    const RECT row{v[L::kDiagramLeft], nTop, v[L::kDiagramRight], nTop + nTextHeight};
    const int nBoxTop = nTop + (nTextHeight - v[L::kDiagramChannelBoxHeight]) / 2;
    const int nLight = v[L::kDiagramLightSize];
    const bool bSelected = m_nSelected != 0;

    if (bDraw) {
        const COLORREF oldText = pDC->GetTextColor();
        const int oldBkMode = pDC->GetBkMode();
        if (bSelected) {
            BeginSelectedRow(pDC, row, v);
        }
        if (bShowInOut) {
            if (m_pDevice->m_bInput && m_bInput) {
                pDC->TextOut(v[L::kDiagramInColumn], nTop, "In");
            }
            if (m_pDevice->m_bOutput && m_bOutput) {
                pDC->TextOut(v[L::kDiagramOutColumn], nTop, "Out");
            }
        }
        pDC->TextOut(v[L::kDiagramTypeColumn], nTop,
                     m_pDevice->m_bExternal ? kExternalDevice : kSoftwareSynth);
        if (DefaultOutputDeviceOf(pConfig) == m_pDevice) {
            pDC->SetTextColor(bSelected ? kDefaultDeviceNameSelected : kDefaultDeviceName);
        }
        pDC->TextOut(v[L::kDiagramNameColumn], nTop, m_pDevice->m_strName);
        pDC->SetTextColor(oldText);
        pDC->SetBkMode(oldBkMode);
    }

    // The record indicator, where the port brings input.
    if (bShowInOut && m_pPort != nullptr && m_pPort->m_bInput) {
        const int x = v[L::kDiagramRecColumn];
        m_recordBox = RECT{x, nBoxTop, x + v[L::kDiagramRecordBoxWidth],
                           nBoxTop + v[L::kDiagramRecordBoxHeight]};
        const int lx = x + v[L::kDiagramBoxMargin];
        const int ly = nBoxTop + v[L::kDiagramLightTop];
        m_recordLight = RECT{lx, ly, lx + nLight, ly + nLight};
        if (bDraw) {
            DrawGreyBox(pDC, m_recordBox);
            DrawLight(pDC, m_recordLight, kRecordLight);
        }
    } else {
        // No indicator on this row: nothing of it may be lit or hit.
        m_recordBox = RECT{};
        m_recordLight = RECT{};
    }

    // The channel lights, where the port takes output; kept as drawn last.
    if (m_pPort == nullptr || !m_pPort->m_bOutput) {
        m_channelBox = RECT{};
        std::fill(std::begin(m_channelLights), std::end(m_channelLights), RECT{});
    } else if (bDraw) {
        const int x0 = v[L::kDiagramChannelsColumn];
        const int nGap = v[L::kDiagramLightGap];
        const int nGroupSpace = v[L::kDiagramGroupSpace];
        m_channelBox = RECT{x0, nBoxTop, v[L::kDiagramRight],
                            nBoxTop + v[L::kDiagramChannelBoxHeight]};
        DrawGreyBox(pDC, m_channelBox);
        const POINT oldPosition = pDC->GetCurrentPosition();
        int sx = x0 + v[L::kDiagramBoxMargin] + 4 * (nGap + nLight) + nGap / 2;
        for (int k = 0; k < 3; ++k) {
            pDC->MoveTo(sx, m_channelBox.top);
            pDC->LineTo(sx, m_channelBox.bottom);
            sx += 4 * (nGap + nLight) + nGroupSpace;
        }
        pDC->MoveTo(oldPosition);
        int lx = x0 + v[L::kDiagramBoxMargin];
        const int ly = nBoxTop + v[L::kDiagramLightTop];
        for (int i = 0; i < 16; ++i) {
            if (i > 0 && i % 4 == 0) {
                lx += nGroupSpace;
            }
            m_channelLights[i] = RECT{lx, ly, lx + nLight, ly + nLight};
            DrawLight(pDC, m_channelLights[i], m_bChannels[i] ? kChannelEnabled : kChannelDisabled);
            lx += nLight + nGap;
        }
    }

    m_rect = row;
    return SIZE{RectWidth(row), RectHeight(row)};
}

void CMidiDeviceConnection::ShowActivity(CDC* pDC, BOOL bOutput, BOOL bNoteOn, int nChannel,
                                         CMidiDeviceConfig*) {
    m_nInputNotes += bNoteOn ? 1 : -1;
    QV_ASSERT(nChannel >= 0 && nChannel < 16);
    const int nBefore = m_nChannelNotes[nChannel];
    m_nChannelNotes[nChannel] += bNoteOn ? 1 : -1;
    const int nAfter = m_nChannelNotes[nChannel];
    if (!bOutput) {
        if (!IsRectEmpty(&m_recordLight)) {
            DrawLight(pDC, m_recordLight, bNoteOn ? kRecordLightOn : kRecordLight);
        }
        return;
    }
    const bool bChanges = (nBefore == 0 && nAfter == 1) || (nBefore == 1 && nAfter == 0);
    if (!bChanges || IsRectEmpty(&m_channelLights[nChannel])) {
        return;
    }
    const bool bEnabled = m_bChannels[nChannel] != FALSE;
    const COLORREF colour = bNoteOn ? (bEnabled ? kChannelSounding : kChannelSoundingDisabled)
                                    : (bEnabled ? kChannelEnabled : kChannelDisabled);
    DrawLight(pDC, m_channelLights[nChannel], colour);
}

} // namespace QV
