#include "app/shell/frames/MouseModes.h"

#include "app/shell/frames/MainFrm.h"
#include "platform/ui/View.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The add-mode cursor: the arrow's outline with a plus sign below it to the right, black
// with a white rim so that it shows on the page and on the grey around it.
QCursor MakeAddModeCursor() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 17);
    arrow.lineTo(5, 13);
    arrow.lineTo(8, 20);
    arrow.lineTo(10, 19);
    arrow.lineTo(7, 12);
    arrow.lineTo(12, 12);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    // The plus: two bars 3 pixels thick, with their white rim.
    const QRect bars[] = {QRect(15, 20, 11, 3), QRect(19, 16, 3, 11)};
    for (const QRect& r : bars)
        painter.fillRect(r.adjusted(-1, -1, 1, 1), Qt::white);
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);
    painter.end();
    return QCursor(QPixmap::fromImage(image), 1, 1);
}

} // namespace

CMouseModeMgr::CMouseModeMgr(CMainFrame* pFrame) : m_pFrame(pFrame) {
    OnCommand(ID_SELECT_MODE, [this] { OnSelectMode(); });
    OnCommand(ID_ADD_MODE, [this] { OnAddMode(); });
    OnCommand(ID_ADD_MODE2, [this] { SetMode(kAddMode2); });
    OnCommand(ID_TOGGLE_MOUSE_MODE, [this] { OnToggleMode(); });
    OnUpdateCommandUI(ID_SELECT_MODE,
                      [this](CCmdUI* pUI) { pUI->SetCheck(m_nMode == kSelectMode ? 1 : 0); });
    OnUpdateCommandUI(ID_ADD_MODE,
                      [this](CCmdUI* pUI) { pUI->SetCheck(m_nMode == kAddMode ? 1 : 0); });
    OnUpdateCommandUI(ID_ADD_MODE2,
                      [this](CCmdUI* pUI) { pUI->SetCheck(m_nMode == kAddMode2 ? 1 : 0); });
}

CMouseModeMgr::~CMouseModeMgr() = default;

// The current tool's notifications on each change (leaving select mode, entering and
// leaving add mode, its deactivation) and the palette re-sync belong to the tool manager;
// the frame has none yet, so a change moves the mode, its check marks and its cursor.
void CMouseModeMgr::SetMode(int nNewMode) {
    if (m_beforeChange)
        m_beforeChange();
    if (nNewMode == kAddMode2 && m_switchPalette && !m_switchPalette(IDR_ADD_MODE2_PALETTE))
        return;
    const int nOldMode = m_nMode;
    m_nMode = nNewMode;
    UpdateCursor();
    if (nOldMode != m_nMode && m_modeChanged)
        m_modeChanged(nOldMode, m_nMode);
}

void CMouseModeMgr::OnSelectMode() {
    if (m_beforeChange)
        m_beforeChange();
    const int nOldMode = m_nMode;
    m_nMode = kSelectMode;
    UpdateCursor();
    if (nOldMode != m_nMode && m_modeChanged)
        m_modeChanged(nOldMode, m_nMode);
}

void CMouseModeMgr::OnToggleMode() {
    switch (m_nMode) {
    case kSelectMode:
        SetMode(kAddMode);
        break;
    case kAddMode:
    case kAddMode2:
        OnSelectMode();
        break;
    default:
        break;
    }
}

BOOL CMouseModeMgr::UpdateCursor() {
    if (m_pFrame != nullptr) {
        for (CMDIChildWnd* pChild : m_pFrame->GetChildFrames()) {
            if (CView* pView = pChild->GetActiveView())
                UpdateCursor(pView);
        }
        if (CView* pView = m_pFrame->GetActiveScoreView())
            UpdateCursor(pView);
    }
    return m_nMode == kSelectMode ? FALSE : TRUE;
}

BOOL CMouseModeMgr::UpdateCursor(QWidget* pView) const {
    if (pView != nullptr)
        pView->setCursor(CursorForMode(m_nMode));
    return m_nMode == kSelectMode ? FALSE : TRUE;
}

QCursor CMouseModeMgr::CursorForMode(int nMode) {
    return nMode == kSelectMode ? QCursor(Qt::ArrowCursor) : AddModeCursor();
}

const QCursor& CMouseModeMgr::AddModeCursor() {
    // Made on first use and kept: the program's windows use it until they are gone.
    static const QCursor* cursor = new QCursor(MakeAddModeCursor());
    return *cursor;
}
