/*
 * Builds the New Song wizard and hands its answers to File > New. Each page wraps a dialog pane
 * that EmbedInPage turns into a plain child widget, so the pane keeps its data exchange while the
 * wizard's buttons do the paging. On pages 1 to 3 validatePage checks and collects the input, and
 * the wizard's getters read the collected values once it has been accepted. InstallNewSongWizard
 * has to run first: it registers the function that runs the wizard and, unless one is set already,
 * the one-staff setup that page 3 calls for the MIDI-device choice.
 */
#include "app/dialogs/NewSongWizard.h"

#include "app/dialogs/OneTrackSetupDlg.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/View.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

std::function<bool(CView* pView, QV::CTrack* pTrack)> CNewSongWizard::s_setupOneStaff;
std::function<void(CNewSongWizard& wizard)> CNewSongWizard::s_shownHook;

namespace {

// A dialog shown as the body of a wizard page: its data exchange and checks stay its own,
// its buttons are the wizard's.
void EmbedInPage(CDialog* pPane, QWizardPage* pPage) {
    // A dialog is a top-level window even when it has a parent; the Qt::Widget flag makes it an
    // ordinary child that a layout can place in the page.
    pPane->setWindowFlags(Qt::Widget);
    for (QDialogButtonBox* pButtons : pPane->findChildren<QDialogButtonBox*>())
        pButtons->hide();
    auto* pLayout = new QVBoxLayout(pPage);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pPane);
}

// Enter and Escape go on to the wizard (true); other keys (F1) are the pane's.
bool PassDialogKeys(QKeyEvent* pEvent) {
    // An ignored key event moves on to the parent widget, so it passes from the pane through the
    // page up to the wizard. Left to the pane, Enter and Escape would be taken as a dialog's own
    // keys and not get there.
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        pEvent->ignore();
        return true;
    default:
        return false;
    }
}

// The body of a page that needs nothing of a dialog but its controls and data exchange.
class CPagePane : public CDialogWithHelp {
public:
    using Exchange = std::function<void(CDataExchange& dx)>;
    CPagePane(UINT nId, QWidget* pParent) : CDialogWithHelp(nId, pParent) {
        // The wizard pages have no buttons of their own.
        auto* pButtons = new QDialogButtonBox(this);
        pButtons->hide();
    }
    void DoDataExchange(CDataExchange& dx) override {
        CDialogWithHelp::DoDataExchange(dx);
        // Page 4 sets no exchange function, and calling an empty std::function would throw.
        if (m_exchange)
            m_exchange(dx);
    }
    // The wizard's buttons end the wizard; the page's body never closes.
    void OnOK() override {}
    void OnCancel() override {}
    Exchange m_exchange;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override {
        if (!PassDialogKeys(pEvent))
            CDialog::keyPressEvent(pEvent);
    }
};

// The wizard page's meter editor.
class CMeterPane : public CMeterDlg {
public:
    explicit CMeterPane(QWidget* pParent) : CMeterDlg(CNewSongWizardStep2::IDD, pParent) {}
    void OnOK() override {}
    void OnCancel() override {}

protected:
    void keyPressEvent(QKeyEvent* pEvent) override {
        if (!PassDialogKeys(pEvent))
            CDialog::keyPressEvent(pEvent);
    }
};

// Null when there is no MIDI system or it has no configuration manager; page 3 hands the answer to
// AssignDevice as it is.
QV::CMidiDeviceConfig* CurrentDeviceConfig() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (pSystem == nullptr || pSystem->GetConfigManager() == nullptr)
        return nullptr;
    return pSystem->GetConfigManager()->GetCurrentConfig();
}

} // namespace

// The header only declares this class; its body has to stand here because CPagePane is local to
// this file.
class CNewSongWizardStep1::CPane : public CPagePane {
public:
    using CPagePane::CPagePane;
};

// ---- page 1

CNewSongWizardStep1::CNewSongWizardStep1(QWidget* pParent) : QWizardPage(pParent) {
    setTitle(QStringLiteral("How many measures are in the new song? (step 1 of 4)"));
    auto* pPane = new CPane(IDD, this);
    m_pPane = pPane;
    auto* pLayout = new QVBoxLayout;
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Number of measures:"), pPane));
    auto* pEdit = new QLineEdit(pPane);
    CDialog::SetControlId(pEdit, IDC_MEASURES);
    pEdit->setMaximumWidth(80);
    pRow->addWidget(pEdit);
    pRow->addStretch();
    pLayout->addLayout(pRow);
    auto* pTip = new QLabel(QStringLiteral("TIP:  Specify the initial number of measures that have "
                                           "the same meter.  You can add other measures later "
                                           "with a different meter."),
                            pPane);
    pTip->setWordWrap(true);
    pLayout->addWidget(pTip);
    pLayout->addStretch();
    pPane->setLayout(pLayout);
    // When saving, the order matters: Text stores the typed number in m_nMeasures and MinMaxInt
    // then checks that stored value, so 500 passes and 501 fails. The lambda may hold this because
    // the pane is a child of the page and does not outlive it.
    pPane->m_exchange = [this](CDataExchange& dx) {
        dx.Text(IDC_MEASURES, m_nMeasures);
        dx.MinMaxInt(m_nMeasures, 1, 500);
    };
    EmbedInPage(pPane, this);
}

bool CNewSongWizardStep1::validatePage() {
    return m_pPane->UpdateData(TRUE) != FALSE;
}

// ---- page 2

CNewSongWizardStep2::CNewSongWizardStep2(QWidget* pParent) : QWizardPage(pParent) {
    setTitle(QStringLiteral("What is the meter of the new song? (step 2 of 4)"));
    m_pPane = new CMeterPane(this);
    EmbedInPage(m_pPane, this);
}

bool CNewSongWizardStep2::validatePage() {
    // The meter and the beam grouping stay in the pane, where GetMeter and GetBeamGrouping read
    // them; the page keeps no copy.
    return m_pPane->ValidateMeter() != FALSE;
}

// ---- page 3

CNewSongWizardStep3::CNewSongWizardStep3(QV::CSong* pSong, QWidget* pParent)
    : QWizardPage(pParent), m_pSong(pSong) {
    setTitle(QStringLiteral("Instrument or Ensemble for New Song"));
    auto* pPane = new CPagePane(IDD, this);
    m_pPane = pPane;
    auto* pLayout = new QVBoxLayout;
    m_pChoice = new QButtonGroup(pPane);
    const char* kChoices[2] = {
        "Select instrument from MIDI device.\n(You can later add more instruments using the Add "
        "Staff commmand in the Staff menu.)",
        "Select instrument or ensemble from list below.\n(You can customize your own score "
        "styles using the Save as Template command in the File menu.)"};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(kChoices[i]), pPane);
        // Control ids 1505 and 1506 serve the data exchange, while the group ids 0 and 1 match the
        // values of m_nChoice and let button(1) below find the template choice.
        CDialog::SetControlId(pRadio, IDC_CHOICE + i);
        m_pChoice->addButton(pRadio, i);
        pLayout->addWidget(pRadio);
    }
    m_pList = new QListWidget(pPane);
    CDialog::SetControlId(m_pList, IDC_TEMPLATES);
    m_pList->setSortingEnabled(true);
    pLayout->addWidget(m_pList);
    auto* pDefault = new QPushButton(QStringLiteral("Set As Default"), pPane);
    CDialog::SetControlId(pDefault, IDC_SET_AS_DEFAULT);
    auto* pRow = new QHBoxLayout;
    pRow->addStretch();
    pRow->addWidget(pDefault);
    pLayout->addLayout(pRow);
    pPane->setLayout(pLayout);
    pPane->m_exchange = [this](CDataExchange& dx) { dx.Radio(IDC_CHOICE, m_nChoice); };
    // Clicking the row that is already current changes no row, so currentRowChanged alone would
    // miss it; this connection makes such a click choose the template option too.
    QObject::connect(m_pList, &QListWidget::itemClicked, this, [this] {
        m_pChoice->button(1)->setChecked(true);
    });
    QObject::connect(m_pList, &QListWidget::currentRowChanged, this, [this](int nRow) {
        // The row is -1 when the list has no current item, and that must not switch the choice to
        // the templates.
        if (nRow >= 0)
            m_pChoice->button(1)->setChecked(true);
    });
    QObject::connect(pDefault, &QPushButton::clicked, this, [this] { OnSetAsDefault(); });
    EmbedInPage(pPane, this);
}

void CNewSongWizardStep3::initializePage() {
    // Going back left the page without its checks (the wizard checks only going forward);
    // coming to it forward again starts afresh.
    m_bGoingBack = false;
    // Without this guard a second visit would append the templates again; with it, a selection
    // made earlier also survives.
    if (m_bListFilled)
        return;
    m_bListFilled = true;
    CQLAppSettings& settings = GetShellSettings();
    settings.GetTemplatesFolder(m_strTemplatesFolder);
    const QDir folder(QString::fromStdString(m_strTemplatesFolder));
    const QStringList files =
        folder.entryList({QStringLiteral("*.vqs")}, QDir::Files | QDir::Readable, QDir::Name);
    // Without the blocker, selecting the default template below would fire currentRowChanged and
    // check the template button whatever m_nChoice says. UpdateData(FALSE) sets the buttons from
    // m_nChoice at the end.
    const QSignalBlocker block(m_pList);
    for (const QString& file : files) {
        // The four characters cut off are the extension: "Piano.vqs" has 9, so the list shows the
        // first 5, "Piano". A bare extension would leave an empty name and is skipped.
        if (file.size() > 4)
            m_pList->addItem(file.left(file.size() - 4));
    }
    const QString defaultName =
        QString::fromStdString(settings.GetProfileString("Songs", "DefaultSongTemplate", "Piano"));
    const QList<QListWidgetItem*> found = m_pList->findItems(defaultName, Qt::MatchExactly);
    if (!found.isEmpty())
        m_pList->setCurrentItem(found.front());
    m_pPane->UpdateData(FALSE);
}

void CNewSongWizardStep3::OnSetAsDefault() {
    QListWidgetItem* pItem = m_pList->currentItem();
    // Qt keeps current and selected apart: the current item can be unselected, and then it does
    // not count as a choice.
    if (pItem == nullptr || !pItem->isSelected()) {
        m_pPane->ShowWarning("Select an instrument or ensemble that you wish to be offered as the "
                             "default choice whenever you use the File New command.");
        return;
    }
    GetShellSettings().WriteProfileString("Songs", "DefaultSongTemplate",
                                          pItem->text().toStdString());
}

bool CNewSongWizardStep3::validatePage() {
    if (!m_pPane->UpdateData(TRUE))
        return false;
    const bool bGoingBack = m_bGoingBack;
    m_bGoingBack = false;
    if (m_nChoice == 1) {
        QListWidgetItem* pItem = m_pList->currentItem();
        if (pItem == nullptr || !pItem->isSelected()) {
            m_pPane->ShowWarning("Please select one of the song templates.");
            return false;
        }
        // The extension cut off in initializePage comes back here: "Piano" gives the templates
        // folder, a slash and "Piano.vqs".
        m_strTemplatePath = m_strTemplatesFolder + "/" + pItem->text().toStdString() + ".vqs";
        return true;
    }
    if (bGoingBack)
        return true;
    // The track is added once and kept in m_pDeviceTrack. If the setup is cancelled, the page
    // stays and the next attempt sets up the same track instead of adding another. Without a song
    // no track is made and the method answers false.
    if (m_pDeviceTrack == nullptr && m_pSong != nullptr) {
        m_pDeviceTrack = m_pSong->GetTrackList()->AddTrack(nullptr, true, nullptr, true);
        if (m_pDeviceTrack != nullptr)
            m_pDeviceTrack->AssignDevice(CurrentDeviceConfig(), true);
    }
    // The cast holds only while the page sits in a CNewSongWizard, which declares this page a
    // friend so that it can reach m_pView.
    auto* pWizard = static_cast<CNewSongWizard*>(wizard());
    if (m_pDeviceTrack == nullptr || !CNewSongWizard::s_setupOneStaff)
        return m_pDeviceTrack != nullptr;
    return CNewSongWizard::s_setupOneStaff(pWizard->m_pView, m_pDeviceTrack);
}

// ---- page 4

CNewSongWizardStep4::CNewSongWizardStep4(QV::CSong* pSong, QWidget* pParent)
    : QWizardPage(pParent), m_key(0, QV::ACC_NONE), m_pSong(pSong) {
    setTitle(QStringLiteral("What is the key signature for the new song? (step 4 of 4)"));
    auto* pPane = new CPagePane(IDD, this);
    m_pPane = pPane;
    m_pPicker = std::make_unique<CKeyPicker>(pPane, m_key);
    auto* pLayout = new QHBoxLayout;
    auto* pLists = new QVBoxLayout;
    pLists->addWidget(new QLabel(QStringLiteral("Major Key:"), pPane));
    pLists->addWidget(m_pPicker->Major());
    pLists->addWidget(new QLabel(QStringLiteral("Minor Key:"), pPane));
    pLists->addWidget(m_pPicker->Minor());
    pLists->addStretch();
    pLayout->addLayout(pLists);
    pLayout->addWidget(m_pPicker->Preview());
    pLayout->addWidget(m_pPicker->Spin());
    pPane->setLayout(pLayout);
    EmbedInPage(pPane, this);
    setFinalPage(true);
}

void CNewSongWizardStep4::initializePage() {
    // The picker is initialised once, so coming back to the page does not reset it.
    if (!m_bFirstActivation)
        return;
    m_bFirstActivation = false;
    m_pPicker->Initialise(m_pSong != nullptr ? m_pSong->GetFontManager() : nullptr);
}

// ---- the wizard

CNewSongWizard::CNewSongWizard(QV::CSong* pSong, CView* pView, QWidget* pParent)
    : QWizard(pParent), m_pView(pView) {
    setWindowTitle(QStringLiteral("New Song"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::NoBackButtonOnLastPage, false);
    setOption(QWizard::HaveHelpButton, true);
    m_pStep1 = new CNewSongWizardStep1(this);
    m_pStep2 = new CNewSongWizardStep2(this);
    m_pStep3 = new CNewSongWizardStep3(pSong, this);
    m_pStep4 = new CNewSongWizardStep4(pSong, this);
    // QWizard starts at the lowest page id and by default goes on to the next higher one, so the
    // enum order kStep1 to kStep4 (0 to 3) is the page order.
    setPage(kStep1, m_pStep1);
    setPage(kStep2, m_pStep2);
    setPage(kStep3, m_pStep3);
    setPage(kStep4, m_pStep4);
    InstallWizardHelp(this, {{kStep1, CNewSongWizardStep1::IDD},
                             {kStep2, CNewSongWizardStep2::IDD},
                             {kStep3, CNewSongWizardStep3::IDD},
                             {kStep4, CNewSongWizardStep4::IDD}});
    // The pressed signal comes before the clicked signal that turns the page, so page 3 has its
    // flag in time and currentId still names the page being left.
    QObject::connect(button(QWizard::BackButton), &QAbstractButton::pressed, this, [this] {
        if (currentId() == kStep3)
            m_pStep3->OnBack();
    });
}

void CNewSongWizard::showEvent(QShowEvent* pEvent) {
    // The base class runs first so that the hook finds the wizard set up. The flag is set before
    // the call, so showing the wizard again, even from inside the hook, does not repeat it.
    QWizard::showEvent(pEvent);
    if (!m_bShownOnce) {
        m_bShownOnce = true;
        if (s_shownHook)
            s_shownHook(*this);
    }
}

void CNewSongWizard::SetInitialChoices(const std::string& templatePath, int nMeasures,
                                       const QV::METER& meter, const QV::KEYSIG& key) {
    // Only members are written and no control is refreshed, so the getters answer these values
    // without any page having run. Choice 1 makes UseTemplate true; the beam grouping is not among
    // the presets and keeps the pane's value.
    m_pStep3->m_nChoice = 1;
    m_pStep3->m_strTemplatePath = templatePath;
    m_pStep1->m_nMeasures = nMeasures;
    m_pStep2->Pane()->m_meter = meter;
    m_pStep4->m_key = key;
}

bool CNewSongWizard::UseTemplate() const {
    return m_pStep3->m_nChoice == 1;
}

const std::string& CNewSongWizard::GetTemplatePath() const {
    return m_pStep3->m_strTemplatePath;
}

int CNewSongWizard::GetMeasureCount() const {
    return m_pStep1->m_nMeasures;
}

QV::METER CNewSongWizard::GetMeter() const {
    return m_pStep2->Pane()->m_meter;
}

QV::METER CNewSongWizard::GetBeamGrouping() const {
    return m_pStep2->Pane()->m_beamGrouping;
}

QV::KEYSIG CNewSongWizard::GetKey() const {
    return m_pStep4->m_key;
}

QV::CTrack* CNewSongWizard::GetDeviceTrack() const {
    // Null unless the MIDI-device choice has added a track. The track comes from the song's track
    // list, so the wizard does not delete it.
    return m_pStep3->m_pDeviceTrack;
}

void InstallNewSongWizard() {
    // The staff that the MIDI-device choice adds is set up in Staff Setup.
    if (!CNewSongWizard::s_setupOneStaff) {
        CNewSongWizard::s_setupOneStaff = [](CView* pView, QV::CTrack* pTrack) {
            // Any answer other than IDOK counts as cancelled and holds the wizard on page 3.
            QV::CSong* pSong = pTrack->GetSong();
            return RunOneStaffSetup(pSong, pTrack, pView, pView != nullptr ? pView->window() : nullptr) ==
                   IDOK;
        };
    }
    SetNewSongWizard([](QV::CSong* pSong, CView* pView, CNewSongChoices& choices) {
        QWidget* pParent = pView != nullptr ? pView->window() : nullptr;
        // The wizard lives for one run, and exec blocks until it closes. Unless it is accepted,
        // choices stays untouched and the caller gets false.
        CNewSongWizard wizard(pSong, pView, pParent);
        if (wizard.exec() != QDialog::Accepted)
            return false;
        choices.bUseTemplate = wizard.UseTemplate();
        choices.templatePath = wizard.GetTemplatePath();
        choices.nMeasures = wizard.GetMeasureCount();
        choices.meter = wizard.GetMeter();
        choices.beamGrouping = wizard.GetBeamGrouping();
        choices.key = wizard.GetKey();
        choices.pDeviceTrack = wizard.GetDeviceTrack();
        return true;
    });
}
