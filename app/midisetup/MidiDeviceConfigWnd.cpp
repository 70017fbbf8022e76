/*
 * Shows a MIDI device configuration as a diagram in a window of its own and lets the user edit it
 * by mouse, keys and menus. The frame builds the menu bar and sends each choice to the view's
 * RunCommand, which tests IsCommandEnabled before calling a handler. Handlers change the
 * configuration or its manager, then mostly end in Refresh, which tells listeners and other
 * windows and lays the diagram out again. Layout, painting and hit testing share one mapping set
 * by zoom and scroll origin. Note messages reach the view through a small mailbox window and light
 * the activity marks.
 */
#include "app/midisetup/MidiDeviceConfigWnd.h"

#include "app/midisetup/MetronomeDlg.h"
#include "app/midisetup/MidiConfigDlgs.h"
#include "app/midisetup/MidiSetupWindows.h"
#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/song/Song.h"
#include "platform/core/Paths.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// The one open configuration window, or null. The frame's constructor sets it and its destructor
// clears it; Open relies on it to raise the existing window instead of making a second.
CMidiDeviceConfigFrameWnd* g_pOpenFrame = nullptr;

// Zoom in steps of 10/8 up to 1500 thousandths, out in steps of 8/10 down to 500.
constexpr int kZoomInLimit = 1501;
constexpr int kZoomOutLimit = 500;
// The diagram's text: 12 points at zoom 1000, 96 pixels an inch: 16 logical units high.
constexpr int kTextHeight = -16;
// One notch of an ordinary wheel: Qt counts in eighths of a degree, and 15 degrees times 8 is 120.
constexpr int kWheelStep = 120;

// The songs of every open document.
std::vector<QV::CSong*> OpenSongs() {
    // Empty when there is no application object or document manager. Documents of other kinds, and
    // documents without a song, are passed over, so callers need not test the pointers they get.
    std::vector<QV::CSong*> songs;
    CTunewrightApp* pApp = GetTheApp();
    if (pApp == nullptr || pApp->GetDocManager() == nullptr) {
        return songs;
    }
    for (CDocTemplate* pTemplate : pApp->GetDocManager()->GetTemplates()) {
        for (CDocument* pDoc : pTemplate->GetDocuments()) {
            if (auto* pQLDoc = dynamic_cast<CQLDoc*>(pDoc); pQLDoc != nullptr && pQLDoc->GetSong() != nullptr) {
                songs.push_back(pQLDoc->GetSong());
            }
        }
    }
    return songs;
}

// The folder of the settings file "Brevix.ini", where backups go.
std::string SettingsFolder() {
    return GetDataFolder();
}

constexpr const char* kConfigWindowPlacementKey = "MidiConfigWindowPos";

// Receives window messages on behalf of the view, which is a Qt scroll area and not a CWnd. The
// handlers hold a plain pointer to the view, so the view must outlive this window's handle; its
// destructor sees to that.
class CConfigViewMailbox : public CWnd {
public:
    explicit CConfigViewMailbox(CMidiDeviceConfigView* pView) {
        OnMessage(QV::WM_MIDI_INPUT_NOTE, [pView](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pView->OnIndicatorMessage(0, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
        OnMessage(QV::WM_NOTE_INDICATOR, [pView](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pView->OnIndicatorMessage(1, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
        // The end of a test playback: the view calls Register again, as it does on gaining focus,
        // and then clears the activity marks the test may have left lit.
        OnMessage(WM_TEST_PLAYBACK_ENDED, [pView](WPARAM, LPARAM) -> LRESULT {
            pView->Register();
            pView->OnPlaybackStopped();
            return 0;
        });
    }
};

} // namespace

// ---- The view

CMidiDeviceConfigView::CMidiDeviceConfigView(QWidget* pParent)
    : QAbstractScrollArea(pParent), m_pMailbox(std::make_unique<CConfigViewMailbox>(this)) {
    setObjectName(QStringLiteral("Midi Device Config"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    horizontalScrollBar()->setSingleStep(10);
    verticalScrollBar()->setSingleStep(10);
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        m_pManager = pSystem->GetConfigManager();
    }
    m_pConfig = m_pManager != nullptr ? m_pManager->GetCurrentConfig() : nullptr;
    // Asks for a file and returns its path, or an empty string when the user cancels. The save
    // dialog does not ask about overwriting, because BackUpTo does, and by then the extension has
    // been added, so the question concerns the name really written.
    m_chooseFile = [this](bool bSave, const std::string& proposed) {
        const QString folder = QString::fromStdString(proposed);
        const QString filter = QStringLiteral("MIDI Device Configuration (*.cfg)");
        const QString path =
            bSave ? QFileDialog::getSaveFileName(this, QStringLiteral("Save to MIDI Configuration Backup File"),
                                                 folder, filter, nullptr, QFileDialog::DontConfirmOverwrite)
                  : QFileDialog::getOpenFileName(this, QStringLiteral("Restore from MIDI Configuration Backup File"),
                                                 folder, filter);
        std::string chosen = path.toStdString();
        // Adds the extension where the user typed none: "backup" becomes "backup.cfg", while
        // "backup.old" already has a suffix and stays as it is.
        if (bSave && !chosen.empty() && QFileInfo(path).suffix().isEmpty()) {
            chosen += ".cfg";
        }
        return chosen;
    };
    Register();
}

// The order matters: Unregister comes first, since GetIndicatorWindow hands out the mailbox's
// handle, and then the handle is given up while the view its handlers point to still exists. The
// manager is told to drop the selection last.
CMidiDeviceConfigView::~CMidiDeviceConfigView() {
    Unregister();
    m_pMailbox->ReleaseHandle();
    if (m_pManager != nullptr) {
        m_pManager->Deselect(TRUE);
    }
}

// A device is selected through its connection node, even one that has no port yet. Null comes back
// when nothing is selected, when a port is selected, or when the connection has no device.
QV::CMidiDevice* CMidiDeviceConfigView::GetSelectedDevice() const {
    auto* pConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
    return pConnection != nullptr ? pConnection->m_pDevice : nullptr;
}

QV::CWindowsMidiPort* CMidiDeviceConfigView::GetSelectedPort() const {
    return dynamic_cast<QV::CWindowsMidiPort*>(m_pSelected);
}

// Maps 1000 logical units to m_nZoom pixels, shifted by the scroll origin. At zoom 1250 a length
// of 100 units covers 125 pixels. Painting, measuring and hit testing all go through here; a
// different mapping in one of them would make clicks miss what is drawn. In GDI the mode has to be
// set before the extents count.
void CMidiDeviceConfigView::PrepareDC(CDC& dc) const {
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(m_nZoom, m_nZoom);
    dc.SetViewportOrg(m_nOriginX, m_nOriginY);
    dc.SetBkMode(TRANSPARENT);
}

// Painting runs the layout as well, so m_nodes and the diagram's size are renewed with each
// repaint. The scroll bars are left alone here; LayOut adjusts those.
void CMidiDeviceConfigView::Draw(CDC& dc) {
    PrepareDC(dc);
    CFont font;
    font.CreateFont(kTextHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CFont* pOld = dc.SelectObject(&font);
    if (m_pConfig == nullptr) {
        dc.TextOut(10, 10, kNoConfiguration);
        // With no nodes left the arrow keys have nothing to step to, and no pointers into an
        // earlier configuration remain in the list.
        m_nodes.clear();
        m_nDiagramWidth = 0;
        m_nDiagramHeight = 0;
    } else {
        const SIZE size = m_pConfig->LayOutDiagram(TRUE, TRUE, &dc, m_nodes);
        m_nDiagramWidth = size.cx;
        m_nDiagramHeight = size.cy;
    }
    // The font is a local object and the caller's DC outlives it, so the old font goes back in
    // before this one is destroyed.
    dc.SelectObject(pOld);
}

// Measures the diagram without showing it: the first argument to LayOutDiagram is FALSE here and
// TRUE in Draw. The one-pixel image merely gives the DC something to measure text on, at the same
// 96 dots an inch and with the same font as the painting, so both arrive at the same sizes.
void CMidiDeviceConfigView::LayOut() {
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(new CPainterDevice(&scratch, 96, 96));
    PrepareDC(dc);
    CFont font;
    font.CreateFont(kTextHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CFont* pOld = dc.SelectObject(&font);
    if (m_pConfig != nullptr) {
        const SIZE size = m_pConfig->LayOutDiagram(FALSE, TRUE, &dc, m_nodes);
        m_nDiagramWidth = size.cx;
        m_nDiagramHeight = size.cy;
    } else {
        m_nodes.clear();
        m_nDiagramWidth = m_nDiagramHeight = 0;
    }
    dc.SelectObject(pOld);
    UpdateScrollBars();
}

void CMidiDeviceConfigView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    // Declared after the painter, so the DC is destroyed while the painter is still active.
    CDC dc(new CPainterDevice(&painter, 96, 96, viewport()->width(), viewport()->height()));
    Draw(dc);
}

// Sets the bars from the diagram's size and the zoom, then takes the origin from the bars. A width
// of 1200 units at zoom 1250 makes 1500 pixels; in a viewport of 800 the range is 0 to 700, the
// page 800 and the single step 150.
void CMidiDeviceConfigView::UpdateScrollBars() {
    // Changing a range can show or hide a bar, which resizes the viewport and leads through
    // resizeEvent and LayOut back to here. The flag ends that circle at the inner call.
    if (m_bUpdatingScrollBars) {
        return;
    }
    m_bUpdatingScrollBars = true;
    // The diagram's extent in pixels.
    const int width = static_cast<int>(static_cast<long long>(m_nDiagramWidth) * m_nZoom / 1000);
    const int height = static_cast<int>(static_cast<long long>(m_nDiagramHeight) * m_nZoom / 1000);
    const struct {
        QScrollBar* pBar;
        int extent;
        int client;
    } axes[] = {{horizontalScrollBar(), width, viewport()->width()},
                {verticalScrollBar(), height, viewport()->height()}};
    for (const auto& axis : axes) {
        if (axis.client >= axis.extent) {
            axis.pBar->setRange(0, 0);
        } else {
            axis.pBar->setRange(0, axis.extent - axis.client);
            axis.pBar->setPageStep(axis.client);
            axis.pBar->setSingleStep(std::max(1, axis.extent / 10));
        }
    }
    // Read back after the ranges are set, since a smaller range pulls the bar's value in with it.
    // The origin is the negative of the scroll position: scrolled 200 to the right, the diagram
    // starts at -200.
    m_nOriginX = -horizontalScrollBar()->value();
    m_nOriginY = -verticalScrollBar()->value();
    m_bUpdatingScrollBars = false;
}

void CMidiDeviceConfigView::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    LayOut();
}

// Replaces Qt's own handling. The origin is part of the mapping, so the viewport is painted afresh
// at the new origin instead of its pixels being shifted.
void CMidiDeviceConfigView::scrollContentsBy(int, int) {
    m_nOriginX = -horizontalScrollBar()->value();
    m_nOriginY = -verticalScrollBar()->value();
    viewport()->update();
}

void CMidiDeviceConfigView::wheelEvent(QWheelEvent* pEvent) {
    // Adds up small turns from fine-grained wheels and touchpads: three events of 40 make one
    // step. A single event moves one step at most, and whatever lies beyond 120 is dropped when
    // the sum returns to zero. A positive sum scrolls up.
    m_nWheel += pEvent->angleDelta().y();
    if (std::abs(m_nWheel) >= kWheelStep) {
        QScrollBar* pBar = verticalScrollBar();
        pBar->setValue(pBar->value() + (m_nWheel > 0 ? -pBar->singleStep() : pBar->singleStep()));
        m_nWheel = 0;
    }
    pEvent->accept();
}

void CMidiDeviceConfigView::ShowCurrentConfiguration() {
    // Fetched again because the dialog run before this call can have made another configuration
    // current. The selection is cleared for the same reason: its node belonged to the
    // configuration shown until then.
    m_pConfig = m_pManager != nullptr ? m_pManager->GetCurrentConfig() : nullptr;
    Select(nullptr);
    Refresh();
}

// The one place that changes m_pSelected. The old selection is cleared through the manager and the
// old pointer is never followed, which lets callers use Select(nullptr) after the selected node
// has been deleted. Null means nothing is selected.
void CMidiDeviceConfigView::Select(QV::CMidiConfigNode* pNode) {
    if (m_pManager != nullptr) {
        m_pManager->Deselect(FALSE);
    }
    m_pSelected = pNode;
    if (pNode != nullptr) {
        pNode->Select(1, 0);
    }
    viewport()->update();
}

// The common end of most commands. Listeners and the windows below the main frame hear of the
// change first, then the diagram is measured and painted again. Taking the focus can trigger
// focusInEvent, which calls Register.
void CMidiDeviceConfigView::Refresh() {
    GetMidiInListeners().NotifyDeviceConfigurationChanged(m_pConfig);
    SendMidiConfigChangedBelowFrame();
    LayOut();
    viewport()->update();
    setFocus();
}

// The limit is tested before the step, so the last step may pass it. From 1000 the zoom goes to
// 1250 and then, in whole numbers, to 1562, where it stops because 1562 is not below 1501.
void CMidiDeviceConfigView::ZoomIn() {
    if (m_nZoom < kZoomInLimit) {
        m_nZoom = m_nZoom * 10 / 8;
        LayOut();
        viewport()->update();
    }
}

// Tested before the step like ZoomIn: from 1000 it goes 800, 640, 512 and 409, and there it stops,
// being below 500.
void CMidiDeviceConfigView::ZoomOut() {
    if (m_nZoom >= kZoomOutLimit) {
        m_nZoom = m_nZoom * 8 / 10;
        LayOut();
        viewport()->update();
    }
}

// Picks the zoom at which the diagram's width fills the viewport; the height plays no part. LayOut
// runs first because the width must be current, and again at the end with the new zoom.
void CMidiDeviceConfigView::ScaleToFit() {
    if (m_pConfig == nullptr) {
        m_nZoom = 1000;
    } else {
        LayOut();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The margin is two scroll bar widths. With a viewport of 800, a diagram of 1000 and bars
        // of 16, the zoom is 800000 / 1032 = 775. A diagram 2000 wide would give 393 and is held
        // at 500, leaving the rest to scrolling. The max with 1 guards the division.
        const int fit = static_cast<int>(static_cast<long long>(viewport()->width()) * 1000 /
                                         std::max(1, m_nDiagramWidth + 2 * bar));
        m_nZoom = std::max(kZoomOutLimit, fit);
    }
    // The bars go back to zero before the last LayOut, which takes the origin from them, so the
    // diagram starts at its top left corner.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    LayOut();
    viewport()->update();
}

// Turns viewport pixels into diagram units by running PrepareDC's mapping backwards on a scratch
// DC. At zoom 500 with no scrolling, pixel 100 is unit 200.
POINT CMidiDeviceConfigView::ToLogical(const QPoint& pt) const {
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(new CPainterDevice(&scratch, 96, 96));
    PrepareDC(dc);
    POINT p{pt.x(), pt.y()};
    dc.DPtoLP(&p);
    return p;
}

void CMidiDeviceConfigView::HitAndSelect(const QPoint& pt) {
    // A click that hits nothing yields null, and so clears the selection.
    QV::CMidiConfigNode* pHit = m_pConfig != nullptr ? m_pConfig->HitTest(ToLogical(pt), m_pConfig) : nullptr;
    Select(pHit);
}

// Applies the pointer's position to the selected device's channels during a drag. Each call gets
// the states saved at the press, not those changed along the way, so the outcome is judged against
// where the drag began.
void CMidiDeviceConfigView::SweepChannel(const QPoint& pt) {
    auto* pConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
    if (pConnection == nullptr) {
        return;
    }
    RECT light{};
    // Passed on as a copy, so m_channelsAtPress keeps its values for the whole drag.
    BOOL reference[16];
    std::copy(std::begin(m_channelsAtPress), std::end(m_channelsAtPress), reference);
    if (pConnection->ClickChannel(ToLogical(pt), m_pConfig, reference, light)) {
        viewport()->update();
    }
}

void CMidiDeviceConfigView::mousePressEvent(QMouseEvent* pEvent) {
    // Nothing can be selected or changed by mouse during playback. The right button passes this
    // test and selects too, but goes no further than that.
    if (IsPlaybackActive() || pEvent->button() == Qt::MiddleButton) {
        return;
    }
    HitAndSelect(pEvent->pos());
    if (pEvent->button() != Qt::LeftButton) {
        return;
    }
    auto* pConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
    if (pConnection == nullptr || m_pConfig == nullptr) {
        return;
    }
    // The configuration's own channel table for the device comes first; the connection's 16 flags
    // serve where it has none. Either way the states are saved before ClickChannel can change
    // them.
    if (const BOOL* pChannels = m_pConfig->GetDeviceChannels(pConnection->m_pDevice)) {
        std::copy(pChannels, pChannels + 16, m_channelsAtPress);
    } else {
        std::copy(std::begin(pConnection->m_bChannels), std::end(pConnection->m_bChannels), m_channelsAtPress);
    }
    RECT light{};
    BOOL reference[16];
    std::copy(std::begin(m_channelsAtPress), std::end(m_channelsAtPress), reference);
    // A drag starts only if the press landed on something ClickChannel accepts. Pressing elsewhere
    // on a device just selects it, and later moves are ignored.
    if (pConnection->ClickChannel(ToLogical(pEvent->pos()), m_pConfig, reference, light)) {
        m_bDragging = true;
        viewport()->update();
    }
}

void CMidiDeviceConfigView::mouseMoveEvent(QMouseEvent* pEvent) {
    if (m_bDragging) {
        SweepChannel(pEvent->pos());
    }
}

void CMidiDeviceConfigView::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (m_bDragging) {
        SweepChannel(pEvent->pos());
        m_bDragging = false;
    }
}

void CMidiDeviceConfigView::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    if (IsPlaybackActive() || pEvent->button() != Qt::LeftButton) {
        return;
    }
    // Qt delivers the second press as a double click and not through mousePressEvent, so the node
    // under the pointer is selected again here before its type decides which properties to open.
    HitAndSelect(pEvent->pos());
    if (GetSelectedPort() != nullptr) {
        OnPortProperties();
    } else if (GetSelectedDevice() != nullptr) {
        RunCommand(ID_DEVICE_PROPERTIES);
    }
}

// Selects what lies under the pointer first, since the enabled state of each item depends on the
// selection. Anything that is not a port, empty space included, gets the device menu, with the
// items that need a device greyed.
void CMidiDeviceConfigView::contextMenuEvent(QContextMenuEvent* pEvent) {
    if (IsPlaybackActive()) {
        return;
    }
    HitAndSelect(pEvent->pos());
    QMenu menu(this);
    const auto add = [&](unsigned nID, const char* text) {
        QAction* pAction = menu.addAction(QString::fromUtf8(text));
        pAction->setEnabled(IsCommandEnabled(nID));
        connect(pAction, &QAction::triggered, this, [this, nID] { RunCommand(nID); });
    };
    if (GetSelectedPort() != nullptr) {
        add(ID_PORT_PROPERTIES, "&Properties...\tDouble Left Click");
        add(ID_PORT_CONNECT, "&Connect to external device");
        menu.addAction(QStringLiteral("&Add port to configuration..."))->setEnabled(false);
    } else {
        add(ID_DEVICE_PROPERTIES, "&Properties...\tDouble Click Mouse");
        add(ID_DEVICE_DEFAULT, "Set as &default play&back device");
        add(ID_DEVICE_CONNECT, "&Connect to external port...");
        add(ID_DEVICE_DISCONNECT, "&Disconnect from external port");
        add(ID_DEVICE_REMOVE, "R&emove from configuration...\tDel");
        add(ID_DEVICE_TEST, "&Test");
    }
    menu.exec(pEvent->globalPos());
}

// The tests run in order of precedence: the z key and its combinations, then space, Shift with an
// arrow, plain arrows and Delete. What none of them takes goes to the base class.
void CMidiDeviceConfigView::keyPressEvent(QKeyEvent* pEvent) {
    const int key = pEvent->key();
    const bool bShift = (pEvent->modifiers() & Qt::ShiftModifier) != 0;
    if (key == Qt::Key_Z) {
        m_bZoomKeyHeld = true;
        return;
    }
    // While z is down the other keys are swallowed, so z with an arrow zooms without also moving
    // the selection.
    if (m_bZoomKeyHeld) {
        if (key == Qt::Key_Up) {
            ZoomOut();
        } else if (key == Qt::Key_Down) {
            ZoomIn();
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ScaleToFit();
        }
        return;
    }
    if (key == Qt::Key_Space) {
        if (CMainFrame* pFrame = GetSetupMainFrame()) {
            if (auto* pView = dynamic_cast<CQLView*>(pFrame->GetActiveView())) {
                pView->TogglePlayback(FALSE, FALSE);
            }
        }
        return;
    }
    // Has to come before the plain arrow case, which does not look at Shift. With no device
    // selected the key does nothing, rather than moving the selection.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && bShift) {
        if (GetSelectedDevice() != nullptr) {
            OnMoveDevice(key == Qt::Key_Up);
        }
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Steps through m_nodes in the order the last layout left them. With nothing selected,
        // Down takes the first node and Up the last. Stepping past either end selects nothing, so
        // with nodes A, B and C, Down on C clears the selection and the next Down takes A.
        const auto it = std::find(m_nodes.begin(), m_nodes.end(), m_pSelected);
        QV::CMidiConfigNode* pNext = nullptr;
        if (it == m_nodes.end()) {
            if (!m_nodes.empty()) {
                pNext = key == Qt::Key_Down ? m_nodes.front() : m_nodes.back();
            }
        } else if (key == Qt::Key_Down) {
            pNext = std::next(it) != m_nodes.end() ? *std::next(it) : nullptr;
        } else {
            pNext = it != m_nodes.begin() ? *std::prev(it) : nullptr;
        }
        Select(pNext);
        return;
    }
    if (key == Qt::Key_Delete && GetSelectedDevice() != nullptr) {
        OnRemoveDevice();
        return;
    }
    QAbstractScrollArea::keyPressEvent(pEvent);
}

void CMidiDeviceConfigView::keyReleaseEvent(QKeyEvent* pEvent) {
    // A held key can produce repeated release events; ignoring those keeps the zoom mode on until
    // z is really let go.
    if (pEvent->key() == Qt::Key_Z && !pEvent->isAutoRepeat()) {
        m_bZoomKeyHeld = false;
    }
    QAbstractScrollArea::keyReleaseEvent(pEvent);
}

void CMidiDeviceConfigView::focusInEvent(QFocusEvent* pEvent) {
    Register();
    QAbstractScrollArea::focusInEvent(pEvent);
}

// ---- Activity

void* CMidiDeviceConfigView::GetIndicatorWindow() {
    return m_pMailbox->GetSafeHwnd();
}

// Lights or clears activity marks for one note message. Direction 0 compares the handle with the
// ports' input handles, and other values with their output handles.
void CMidiDeviceConfigView::OnMidiNote(int nDirection, DWORD_PTR hDevice, int nStatus, int nChannel,
                                       int nVelocity) {
    if (m_pConfig == nullptr) {
        return;
    }
    const bool bOn = nStatus == 0x90 && nVelocity > 0;
    // In MIDI a note-on with velocity 0 means note-off: 0x90 with velocity 64 lights the mark,
    // 0x90 with velocity 0 and 0x80 clear it. Other messages are ignored.
    const bool bOff = nStatus == 0x80 || (nStatus == 0x90 && nVelocity == 0);
    if (!bOn && !bOff) {
        return;
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(new CPainterDevice(&scratch, 96, 96));
    PrepareDC(dc);
    for (QV::CMidiDeviceConnection* p : *m_pConfig->GetConnections()) {
        if (p->m_pPort == nullptr || p->m_pDevice == nullptr) {
            continue;
        }
        if (nDirection == 0) {
            if (reinterpret_cast<DWORD_PTR>(p->m_pPort->m_hInput) == hDevice && p->m_pDevice->m_bInput) {
                p->ShowActivity(&dc, FALSE, bOn ? TRUE : FALSE, nChannel, m_pConfig);
                // For input the first matching connection takes the note and the search ends. For
                // output the loop carries on, so each device connected to that port shows the
                // activity.
                break;
            }
        } else if (reinterpret_cast<DWORD_PTR>(p->m_pPort->m_hOutput) == hDevice) {
            p->ShowActivity(&dc, TRUE, bOn ? TRUE : FALSE, nChannel, m_pConfig);
        }
    }
    viewport()->update();
}

void CMidiDeviceConfigView::OnPlaybackStopped() {
    if (m_pConfig != nullptr) {
        m_pConfig->ResetActivity();
    }
    viewport()->update();
}

// Repaints and no more. Refresh is what sends this notification out, so calling Refresh from here
// would start another round of it.
void CMidiDeviceConfigView::OnDeviceConfigurationChanged(QV::CMidiDeviceConfig*) {
    viewport()->update();
}

// ---- Commands

bool CMidiDeviceConfigView::IsCommandEnabled(unsigned nID) const {
    if (IsPlaybackActive()) {
        return false;
    }
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    switch (nID) {
    case ID_PORT_SELECT:
        return m_pConfig != nullptr;
    case ID_PORT_PROPERTIES:
        return GetSelectedPort() != nullptr;
    case ID_DEVICE_REMOVE:
    case ID_DEVICE_UP:
    case ID_DEVICE_DOWN:
        return pDevice != nullptr;
    case ID_DEVICE_DEFAULT:
        return pDevice != nullptr && m_pConfig->GetOutputPortOfDevice(pDevice) != nullptr;
    case ID_DEVICE_CONNECT:
        return pDevice != nullptr && !m_pConfig->GetConnections()->CoversDevice(pDevice);
    case ID_DEVICE_DISCONNECT: {
        auto* pConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
        // pDevice can be set only if the selection is a connection, so pConnection is not null by
        // the time it is used.
        return pDevice != nullptr && pDevice->m_bExternal && pConnection->m_pPort != nullptr;
    }
    case ID_CONFIG_CLONE:
    case ID_CONFIG_RENAME:
    case ID_CONFIG_DELETE:
    case ID_CONFIG_INITIALIZE:
        return m_pConfig != nullptr;
    case ID_DEVICE_NEW:
        // The hooks may be unset. The handlers call them without a test and depend on this check
        // having been made.
        return m_pManager != nullptr && GetDeviceDialogHooks().properties != nullptr;
    case ID_DEVICE_PROPERTIES:
        return pDevice != nullptr && GetDeviceDialogHooks().properties != nullptr;
    case ID_DEVICE_IMPORT:
    case ID_DEVICE_EXPORT:
        return m_pManager != nullptr && GetDeviceDialogHooks().description != nullptr;
    case ID_PORT_ADD:
        return false;
    default:
        // Cloning and testing a device end up here too: they stay available without a selection,
        // and their handlers show a message when no suitable device is selected.
        return m_pManager != nullptr;
    }
}

bool CMidiDeviceConfigView::IsCommandChecked(unsigned nID) const {
    if (nID == ID_CONFIG_AUTO_SELECT) {
        return m_pManager != nullptr && m_pManager->m_bAutoSelect;
    }
    if (nID == ID_DEVICE_DEFAULT) {
        QV::CMidiDevice* pDevice = GetSelectedDevice();
        return pDevice != nullptr && m_pConfig->GetDefaultOutputDevice() == pDevice;
    }
    return false;
}

// The common entry for the menu bar and the context menu. The state is tested again here because
// several handlers use the selection or the configuration without checking them.
void CMidiDeviceConfigView::RunCommand(unsigned nID) {
    if (!IsCommandEnabled(nID)) {
        return;
    }
    switch (nID) {
    case ID_CONFIG_SELECT:
        SelectMidiDeviceConfiguration();
        ShowCurrentConfiguration();
        break;
    case ID_CONFIG_AUTO_SELECT:
        m_pManager->SetAutoSelect(m_pManager->m_bAutoSelect ? FALSE : TRUE);
        break;
    case ID_CONFIG_INITIALIZE:
        OnInitializeConfiguration(true);
        break;
    case ID_CONFIG_NEW:
        OnNewConfiguration();
        break;
    case ID_CONFIG_CLONE:
        OnCloneConfiguration();
        break;
    case ID_CONFIG_RENAME:
        OnRenameConfiguration();
        break;
    case ID_CONFIG_DELETE:
        OnDeleteConfiguration();
        break;
    case ID_CONFIG_REPORT:
        OnReport();
        break;
    case ID_CONFIG_BACKUP:
        OnBackUp();
        break;
    case ID_CONFIG_RESTORE:
        OnRestore();
        break;
    case ID_CONFIG_EXIT:
        if (QWidget* pFrame = window()) {
            pFrame->close();
        }
        break;
    case ID_PORT_SELECT:
        OnSelectPorts();
        break;
    case ID_PORT_PROPERTIES:
        OnPortProperties();
        break;
    case ID_PORT_CONNECT:
    // Ports and devices share one handler; OnConnect passes the selected node to the dialog,
    // whichever kind it is.
    case ID_DEVICE_CONNECT:
        OnConnect();
        break;
    case ID_DEVICE_CLONE:
        OnCloneDevice();
        break;
    case ID_DEVICE_REMOVE:
        OnRemoveDevice();
        break;
    case ID_DEVICE_DEFAULT:
        OnSetDefaultDevice();
        break;
    case ID_DEVICE_DISCONNECT:
        OnDisconnect();
        break;
    case ID_DEVICE_UP:
    case ID_DEVICE_DOWN:
        OnMoveDevice(nID == ID_DEVICE_UP);
        break;
    case ID_DEVICE_TEST:
        OnTest();
        break;
    case ID_DEVICE_PROPERTIES:
        OnDeviceProperties();
        break;
    case ID_DEVICE_NEW:
        OnNewDevice();
        break;
    case ID_DEVICE_IMPORT:
    case ID_DEVICE_EXPORT:
        OnDeviceDescription(nID == ID_DEVICE_IMPORT);
        break;
    case ID_CONFIG_ZOOM_IN:
        ZoomIn();
        break;
    case ID_CONFIG_ZOOM_OUT:
        ZoomOut();
        break;
    case ID_CONFIG_SCALE_TO_FIT:
        ScaleToFit();
        break;
    default:
        break;
    }
}

// Rebuilds the shown configuration by deleting it and adding a new one under the same name. With
// bAsk false the user is not asked.
void CMidiDeviceConfigView::OnInitializeConfiguration(bool bAsk) {
    if (m_pConfig == nullptr || (bAsk && !AskSetupQuestion(kInitializeQuestion))) {
        return;
    }
    // Copied before the delete, as the name belongs to the object about to go. The metronome
    // dialog is closed first as well, so that it is not open while the configuration is removed.
    const std::string name = m_pConfig->GetName();
    CMetronomeDlg::CloseOpen();
    m_pConfig->DeleteAndUseTemporary();
    m_pConfig = m_pManager->AddConfiguration(name, TRUE, TRUE);
    GetAppMidiDevices().ApplyMidiDeviceConfiguration(m_pConfig, FALSE);
    // Runs after the old configuration has gone. That works because Select does not follow the old
    // pointer.
    Select(nullptr);
    ScaleToFit();
    Refresh();
}

void CMidiDeviceConfigView::OnNewConfiguration() {
    CRenameConfigDlg dialog("New Config", TRUE, FALSE, this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // A name already in use ends the command with a message; nothing has been added by then, and
    // the dialog is not shown again.
    if (m_pManager->FindConfigByName(dialog.m_strName) != nullptr) {
        ShowSetupMessage(kNameTaken);
        return;
    }
    m_pConfig = m_pManager->AddConfiguration(dialog.m_strName, TRUE, TRUE);
    GetAppMidiDevices().ApplyMidiDeviceConfiguration(m_pConfig, FALSE);
    Select(nullptr);
    ScaleToFit();
    Refresh();
}

void CMidiDeviceConfigView::OnCloneConfiguration() {
    CRenameConfigDlg dialog("New Config", FALSE, TRUE, this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    QV::CMidiDeviceConfig* pCopy = m_pConfig->CopyConfiguration(dialog.m_strName);
    // Without a copy the current configuration and the selection stay as they were.
    if (pCopy == nullptr) {
        return;
    }
    m_pManager->SetCurrentConfig(pCopy);
    m_pConfig = pCopy;
    Select(nullptr);
    Refresh();
}

void CMidiDeviceConfigView::OnRenameConfiguration() {
    CRenameConfigDlg dialog(m_pConfig->GetName(), FALSE, FALSE, this);
    if (dialog.DoModal() == IDOK) {
        m_pConfig->SetName(dialog.m_strName);
        Refresh();
    }
}

void CMidiDeviceConfigView::OnDeleteConfiguration() {
    if (!AskSetupQuestion(kDeleteQuestion)) {
        return;
    }
    CMetronomeDlg::CloseOpen();
    m_pConfig->DeleteAndUseTemporary();
    // The deleted configuration must not be used again, so the one the manager now treats as
    // current is fetched at once.
    m_pConfig = m_pManager->GetCurrentConfig();
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        pSystem->ApplyDeviceConfiguration();
    }
    // Much the same steps as Refresh, written out: here the listeners receive null in place of a
    // configuration, and the view does not take the focus.
    GetMidiInListeners().NotifyDeviceConfigurationChanged(nullptr);
    SendMidiConfigChangedBelowFrame();
    Select(nullptr);
    LayOut();
    viewport()->update();
}

std::string CMidiDeviceConfigView::ReportText() const {
    std::string text;
    if (m_pManager != nullptr) {
        // A function without captures is passed, so the string travels as the context value and is
        // cast back inside. As the string is local, this depends on Report making its calls before
        // it returns. Each line ends in a carriage return and line feed.
        m_pManager->Report(reinterpret_cast<DWORD_PTR>(&text), [](DWORD_PTR context, const char* line) {
            reinterpret_cast<std::string*>(context)->append(line).append("\r\n");
        });
    }
    return text;
}

void CMidiDeviceConfigView::OnReport() {
    QClipboard* pClipboard = QApplication::clipboard();
    if (pClipboard == nullptr) {
        ShowSetupMessage("Could not open clipboard");
        return;
    }
    // The report is in code page 1252 and has to become UTF-8 before Qt can read it; otherwise
    // accented names would come out garbled.
    pClipboard->setText(QString::fromStdString(Cp1252ToUtf8(ReportText())));
    GetUserMessages().MessageBox(kReportCopied, MB_OK | MB_ICONINFORMATION);
}

// Asks before replacing an existing file. Returns false when the user declines, and otherwise
// whatever the save reports.
bool CMidiDeviceConfigView::BackUpTo(const std::string& path) {
    // With an error code supplied, exists does not throw. If the path cannot be examined it
    // answers false, and the save is attempted without the question.
    std::error_code error;
    if (std::filesystem::exists(path, error) && !AskSetupQuestion(FormatText(kReplaceFile, {path}))) {
        return false;
    }
    return m_pManager->SaveToFile(path);
}

void CMidiDeviceConfigView::OnBackUp() {
    const std::string path = m_chooseFile(true, SettingsFolder() + "/MidiDevBackup.cfg");
    if (!path.empty()) {
        BackUpTo(path);
    }
}

// Replaces all configurations with those read from the file. Reading comes first and by itself, so
// a file that cannot be read returns false with the present configurations and the selection
// untouched.
bool CMidiDeviceConfigView::RestoreFrom(const std::string& path) {
    // The name is kept as a copy because m_pConfig may not survive TakeOver. It is used afterwards
    // to find the configuration of the same name among the restored ones; if there is none, the
    // manager's current one is shown.
    const std::string shown = m_pConfig != nullptr ? m_pConfig->GetName() : std::string();
    std::unique_ptr<QV::CMidiDeviceConfigManager> pRead(QV::CMidiDeviceConfigManager::ReadFromFile(path));
    if (pRead == nullptr) {
        ShowSetupMessage(kCannotRestore);
        return false;
    }
    Select(nullptr);
    CMetronomeDlg::CloseOpen();
    // Ownership passes from the unique_ptr to TakeOver here; keeping it in both would delete the
    // object twice.
    m_pManager->TakeOver(pRead.release()); // which deletes what it took over from
    QV::CMidiDeviceConfig* pConfig = m_pManager->FindConfigByName(shown);
    if (pConfig == nullptr) {
        pConfig = m_pManager->GetCurrentConfig();
    }
    m_pManager->SetCurrentConfig(pConfig);
    m_pConfig = pConfig;
    GetAppMidiDevices().ApplyMidiDeviceConfiguration(pConfig, FALSE);
    // The tracks of each open song, not just the active one, are connected again to the devices of
    // the restored configuration.
    for (QV::CSong* pSong : OpenSongs()) {
        pSong->ConnectTracksToDevices(pConfig, false);
    }
    Refresh();
    return true;
}

void CMidiDeviceConfigView::OnRestore() {
    const std::string path = m_chooseFile(false, SettingsFolder());
    if (!path.empty()) {
        RestoreFrom(path);
    }
}

void CMidiDeviceConfigView::OnSelectPorts() {
    CSelectPortDlg dialog(m_pConfig, this);
    if (dialog.DoModal() == IDOK) {
        // The ports are opened after the dialog has been accepted, and then the zoom is fitted
        // again, as a different choice of ports can change the diagram's width.
        GetAppMidiDevices().OpenConfigurationPorts(TRUE, m_pConfig);
        ScaleToFit();
        Select(nullptr);
        Refresh();
    }
}

void CMidiDeviceConfigView::OnPortProperties() {
    QV::CWindowsMidiPort* pPort = GetSelectedPort();
    if (pPort == nullptr) {
        return;
    }
    BOOL bDetectedExternal = FALSE;
    // FindWindowsPort answers twice: by its result and through bDetectedExternal, which it takes
    // by reference. Both go to the dialog beside the port's stored setting.
    const BOOL bDetected = pPort->FindWindowsPort(bDetectedExternal);
    QV::CMidiDeviceConnection* pInput = nullptr;
    QV::CMidiDeviceConnection* pOutput = nullptr;
    for (QV::CMidiDeviceConnection* p : *m_pConfig->GetConnections()) {
        if (p->m_pPort != pPort || p->m_pDevice == nullptr) {
            continue;
        }
        // Takes the first connection on this port whose device has input, and the first whose
        // device has output; one connection may serve as both. The device's flags choose the
        // connection, while the connection's own flags supply the dialog's initial values.
        if (pInput == nullptr && p->m_pDevice->m_bInput) {
            pInput = p;
        }
        if (pOutput == nullptr && p->m_pDevice->m_bOutput) {
            pOutput = p;
        }
    }
    CPortPropertiesDlg dialog(pPort, bDetected, bDetectedExternal, pPort->m_bExternal,
                              pInput != nullptr && pInput->m_bInput, pOutput != nullptr && pOutput->m_bOutput,
                              this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // Both sides are reduced to true or false before comparing, since a BOOL may hold any nonzero
    // value. SetExternal is called only on a real change.
    if ((dialog.m_nExternal == 1) != (pPort->m_bExternal != FALSE)) {
        pPort->SetExternal(dialog.m_nExternal == 1 ? TRUE : FALSE);
    }
    // Without a connection for that direction there is nothing to switch, and the dialog's value
    // is ignored.
    if (pInput != nullptr) {
        pInput->SetInput(dialog.m_bInputOpen, TRUE);
    }
    if (pOutput != nullptr) {
        pOutput->SetOutput(dialog.m_bOutputOpen, TRUE);
    }
    Refresh();
}

void CMidiDeviceConfigView::OnConnect() {
    CConnectDeviceToPortDlg dialog(m_pConfig, m_pSelected, this);
    if (dialog.DoModal() == IDOK) {
        LayOut();
        Select(dialog.m_pConnection);
        Refresh();
    }
}

// Unlike most commands this one can be chosen with no device selected, so the check is made here.
// Internal devices are turned away with the same message.
void CMidiDeviceConfigView::OnCloneDevice() {
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    if (pDevice == nullptr || !pDevice->m_bExternal) {
        ShowSetupMessage(kCloneWhich);
        return;
    }
    CCloneDeviceDlg dialog(pDevice, this);
    if (dialog.DoModal() == IDOK && dialog.m_pResult != nullptr) {
        LayOut();
        // The clone is selected through its connection. Should several connections carry it, each
        // Select replaces the one before and the last stays selected.
        for (QV::CMidiDeviceConnection* p : *m_pConfig->GetConnections()) {
            if (p->m_pDevice == dialog.m_pResult) {
                Select(p);
            }
        }
        Refresh();
    }
}

// One shared set, created on first use and returned by reference so that other code can fill it
// in. A hook that is null keeps the commands relying on it disabled.
CDeviceDialogHooks& GetDeviceDialogHooks() {
    static CDeviceDialogHooks hooks;
    return hooks;
}

void CMidiDeviceConfigView::OnDeviceProperties() {
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    if (pDevice != nullptr && GetDeviceDialogHooks().properties(m_pConfig, pDevice, this)) {
        Refresh();
    }
}

// The device is created before its dialog opens, so the dialog edits a real object. If the dialog
// is not accepted, the device has to be deleted again.
void CMidiDeviceConfigView::OnNewDevice() {
    auto* pDevice = new QV::CMidiDevice(m_pManager->m_pDevices, "New Device", TRUE, nullptr);
    pDevice->SetExternal(TRUE);
    pDevice->SetOutput(TRUE);
    if (!GetDeviceDialogHooks().properties(m_pConfig, pDevice, this)) {
        // The selection is dropped before the delete, so that it cannot be left on a node of the
        // device being removed.
        Select(nullptr);
        pDevice->Delete();
        Refresh();
        return;
    }
    LayOut();
    // Without a configuration there are no connections to search, yet a device can still be added
    // to the manager's list.
    if (m_pConfig != nullptr) {
        for (QV::CMidiDeviceConnection* p : *m_pConfig->GetConnections()) {
            if (p->m_pDevice == pDevice) {
                Select(p);
            }
        }
    }
    Refresh();
}

void CMidiDeviceConfigView::OnDeviceDescription(bool bImport) {
    GetDeviceDialogHooks().description(bImport, this);
    Refresh();
}

// Internal devices and the default output device are refused, each with its own message. For the
// rest the question depends on whether another configuration uses the device too, because deleting
// it affects those as well.
void CMidiDeviceConfigView::OnRemoveDevice() {
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    if (pDevice == nullptr) {
        return;
    }
    if (!pDevice->m_bExternal) {
        ShowSetupMessage(kInternalDevice);
        return;
    }
    if (m_pConfig->GetDefaultOutputDevice() == pDevice) {
        ShowSetupMessage(kDefaultDevice);
        return;
    }
    const bool bElsewhere = m_pManager->IsDeviceUsedElsewhere(pDevice, m_pConfig) != FALSE;
    if (!AskSetupQuestion(bElsewhere ? kUsedElsewhere : kDeleteDevice, true)) {
        return;
    }
    // The selected connection refers to this device, so the selection goes before the device does.
    // The metronome dialog is closed ahead of the delete too.
    Select(nullptr);
    CMetronomeDlg::CloseOpen();
    pDevice->Delete();
    Refresh();
}

// Needs a selected device, which IsCommandEnabled has made sure of. The play-along sound moves to
// the device's first bank, and then the user may assign the device to all tracks of the active
// song.
void CMidiDeviceConfigView::OnSetDefaultDevice() {
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    m_pConfig->SetDefaultOutputDevice(pDevice);
    Refresh();
    GetAppMidiDevices().SetPlayAlongSound(pDevice, pDevice->GetFirstBank(), kAutomaticChannel, 0, FALSE, FALSE);
    CMainFrame* pFrame = GetSetupMainFrame();
    // Each pointer is null if the one before it was, so without a main window, song view or
    // document the question is simply not asked.
    auto* pView = pFrame != nullptr ? dynamic_cast<CQLView*>(pFrame->GetActiveView()) : nullptr;
    auto* pDoc = pView != nullptr ? dynamic_cast<CQLDoc*>(pView->GetDocument()) : nullptr;
    QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
    // The name is converted to UTF-8 for display alone; the tracks below receive it exactly as
    // stored, so that it still matches the device.
    if (pSong != nullptr && AskSetupQuestion(FormatText(kAssignToStaves, {Cp1252ToUtf8(pDevice->m_strName)}))) {
        pSong->SetDeviceNameAllTracks(nullptr, pDevice->m_strName);
        pSong->ConnectTracksToDevices(m_pConfig, false);
    }
}

void CMidiDeviceConfigView::OnDisconnect() {
    // Fetched before Select(nullptr), which clears m_pSelected and with it the means of finding
    // the connection.
    auto* pConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
    Select(nullptr);
    m_pConfig->UnassignDevice(pConnection);
    Refresh();
}

void CMidiDeviceConfigView::OnMoveDevice(bool bUp) {
    auto* pConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
    if (pConnection == nullptr || pConnection->m_pDevice == nullptr) {
        return;
    }
    // A device without a port has its place in the manager's device list, a connected one in the
    // configuration's connection list, so each is moved in the list that orders it. The selection
    // is kept, so pressing Shift and an arrow again moves the same device further.
    if (pConnection->IsUnassigned()) {
        m_pManager->m_pDevices->MoveUpOrDown(pConnection->m_pDevice, bUp ? TRUE : FALSE);
    } else {
        m_pConfig->GetConnections()->MoveConnection(pConnection, bUp ? TRUE : FALSE);
    }
    LayOut();
    viewport()->update();
}

void CMidiDeviceConfigView::OnTest() {
    if (auto* pView = dynamic_cast<CQLView*>(m_pTestView.data())) {
        pView->StopPlayback(FALSE);
        m_pTestView = nullptr;
        return;
    }
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    if (pDevice == nullptr) {
        ShowSetupMessage(kTestWhich);
        return;
    }
    // The test needs an output port to play through; without one the user gets a message and
    // playback is not started.
    if (m_pConfig->GetOutputPortOfDevice(pDevice) == nullptr) {
        ShowSetupMessage(kTestNotConnected);
        return;
    }
    CTunewrightApp* pApp = GetTheApp();
    if (pApp != nullptr && !IsPlaybackActive()) {
        // The mailbox's handle goes with the request, as the mailbox is what answers
        // WM_TEST_PLAYBACK_ENDED.
        m_pTestView = dynamic_cast<CQLView*>(pApp->TestDevicePlayback(pDevice, m_pMailbox->GetSafeHwnd()));
    }
}

// ---- The frame

CMidiDeviceConfigFrameWnd::CMidiDeviceConfigFrameWnd(QWidget* pParent) : QMainWindow(pParent) {
    setWindowTitle(QStringLiteral("MIDI Device Configuration"));
    setWindowFlag(Qt::Window);
    // Closing destroys the window, so Open builds a new one next time. What carries over is the
    // placement stored in closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pView = new CMidiDeviceConfigView(this);
    setCentralWidget(m_pView);
    AddMenu("&Config", {{ID_CONFIG_SELECT, "S&elect.."},
                        {ID_CONFIG_AUTO_SELECT, "&Auto-select configuration on start-up"},
                        {ID_CONFIG_INITIALIZE, "&Initialize"},
                        {ID_CONFIG_NEW, "&New..."},
                        {ID_CONFIG_CLONE, "&Clone to..."},
                        {ID_CONFIG_RENAME, "&Rename..."},
                        {ID_CONFIG_DELETE, "&Delete..."},
                        {0, nullptr},
                        {ID_CONFIG_REPORT, "Send configuration report to clipboard"},
                        {ID_CONFIG_BACKUP, "Back up configurations..."},
                        {ID_CONFIG_RESTORE, "Restore configurations..."},
                        {0, nullptr},
                        {ID_CONFIG_EXIT, "E&xit"}});
    AddMenu("&Port", {{ID_PORT_SELECT, "Select ports..."},
                      {ID_PORT_PROPERTIES, "&Properties...\tDouble Left Click"},
                      {ID_PORT_CONNECT, "&Connect to external device"}});
    AddMenu("&Device", {{ID_DEVICE_NEW, "&New external device..."},
                        {ID_DEVICE_IMPORT, "Import device description..."},
                        {ID_DEVICE_CLONE, "&Clone external device..."},
                        {ID_DEVICE_EXPORT, "E&xport device description..."},
                        {ID_DEVICE_REMOVE, "&Remove device\tDel"},
                        {ID_DEVICE_PROPERTIES, "&Properties...\tDouble Click Mouse"},
                        {ID_DEVICE_DEFAULT, "Set as &default play&back device"},
                        {ID_DEVICE_CONNECT, "&Connect to external port..."},
                        {ID_DEVICE_DISCONNECT, "&Disconnect from external port"},
                        {ID_DEVICE_UP, "Move &up\tShift + Up Arrow"},
                        {ID_DEVICE_DOWN, "Move &down\tShift + Down Arrow"},
                        {ID_DEVICE_TEST, "&Test"}});
    AddMenu("&View", {{ID_CONFIG_ZOOM_IN, "Zoom &in\tz + Down Arrow"},
                      {ID_CONFIG_ZOOM_OUT, "Zoom &out\tz + Up Arrow"},
                      {ID_CONFIG_SCALE_TO_FIT, "&Scale to fit\tz + Enter"}});
    g_pOpenFrame = this;
}

// Clears the global pointer, but only if it still names this window, so that Open does not raise a
// window that has gone. The main window then gets the focus back.
CMidiDeviceConfigFrameWnd::~CMidiDeviceConfigFrameWnd() {
    if (g_pOpenFrame == this) {
        g_pOpenFrame = nullptr;
    }
    if (CMainFrame* pFrame = GetSetupMainFrame()) {
        pFrame->setFocus();
    }
}

// Builds one menu from pairs of command and text; a null text makes a separator. The text is split
// at the tab: "Move &up\tShift + Up Arrow" gives the label "Move &up" and the tooltip "Shift + Up
// Arrow". The keys are shown but not bound here; the view's own key and mouse handlers act on
// them.
QMenu* CMidiDeviceConfigFrameWnd::AddMenu(const char* title,
                                           std::initializer_list<std::pair<unsigned, const char*>> items) {
    QMenu* pMenu = menuBar()->addMenu(QString::fromUtf8(title));
    for (const auto& [nID, text] : items) {
        if (text == nullptr) {
            pMenu->addSeparator();
            continue;
        }
        QString label = QString::fromUtf8(text);
        QString keys;
        if (const int tab = label.indexOf(QLatin1Char('\t')); tab >= 0) {
            keys = label.mid(tab + 1);
            label.truncate(tab);
        }
        QAction* pAction = pMenu->addAction(label);
        // The command is stored in the action so that the code run when the menu opens can find it
        // again.
        pAction->setData(nID);
        if (!keys.isEmpty()) {
            pAction->setToolTip(keys);
        }
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const unsigned id = nID;
        connect(pAction, &QAction::triggered, this, [this, id] { m_pView->RunCommand(id); });
    }
    // The enabled and checked states when the menu opens.
    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->isSeparator()) {
                continue;
            }
            const unsigned id = pAction->data().toUInt();
            pAction->setEnabled(m_pView->IsCommandEnabled(id));
            const bool bChecked = m_pView->IsCommandChecked(id);
            // Comes before setChecked, which Qt ignores on an action that is not checkable.
            // Triggering a checkable action flips its mark by itself; reading the state again at
            // each opening puts the mark right.
            pAction->setCheckable(bChecked || id == ID_CONFIG_AUTO_SELECT || id == ID_DEVICE_DEFAULT);
            pAction->setChecked(bChecked);
        }
    });
    return pMenu;
}

void CMidiDeviceConfigFrameWnd::closeEvent(QCloseEvent* event) {
    // Saved while the window still has its geometry; Open reads it back under the same key.
    CQLApp::SaveWindowPlacement(this, kConfigWindowPlacementKey);
    QMainWindow::closeEvent(event);
}

CMidiDeviceConfigFrameWnd* CMidiDeviceConfigFrameWnd::GetOpen() {
    return g_pOpenFrame;
}

// Does nothing during playback. Otherwise it brings the existing window to the front or builds
// one.
void CMidiDeviceConfigFrameWnd::Open() {
    if (IsPlaybackActive()) {
        return;
    }
    if (g_pOpenFrame != nullptr) {
        g_pOpenFrame->raise();
        g_pOpenFrame->activateWindow();
        return;
    }
    CMainFrame* pMain = GetSetupMainFrame();
    auto* pFrame = new CMidiDeviceConfigFrameWnd(pMain);
    if (pMain != nullptr) {
        // The main window's rectangle shrunk by a quarter at the top left and an eighth at the
        // bottom right.
        const QRect r = pMain->geometry();
        // For a main window of 1200 by 800 at (100, 50) this gives the position (400, 250) and a
        // size of 1200 - 300 - 150 = 750 by 800 - 200 - 100 = 500.
        pFrame->setGeometry(r.left() + r.width() / 4, r.top() + r.height() / 4,
                            r.width() - r.width() / 4 - r.width() / 8,
                            r.height() - r.height() / 4 - r.height() / 8);
    } else {
        pFrame->resize(800, 500);
    }
    // Where the window was last closed.
    CQLApp::RestoreWindowPlacement(pFrame, kConfigWindowPlacementKey);
    pFrame->show();
    // The window has to be shown first: the fit is computed from the viewport's width, which is
    // settled once the window has been laid out.
    pFrame->GetView()->ScaleToFit();
    pFrame->GetView()->setFocus();
}

// Sends WM_MIDI_CONFIG_CHANGED to each CWnd at any depth below the main window, but not to the
// main window itself. Plain Qt widgets are skipped. Without an application or a main window
// nothing is sent.
void SendMidiConfigChangedBelowFrame() {
    CTunewrightApp* pApp = GetTheApp();
    CMainFrame* pFrame = pApp != nullptr ? pApp->GetMainFrame() : nullptr;
    if (pFrame == nullptr)
        return;
    const QList<QWidget*> windows = pFrame->findChildren<QWidget*>();
    for (QWidget* pWidget : windows) {
        if (auto* pWnd = dynamic_cast<CWnd*>(pWidget))
            pWnd->SendMessage(WM_MIDI_CONFIG_CHANGED);
    }
}
