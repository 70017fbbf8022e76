/*
 * Builds two dialogs around one shared set of transcription option controls. The shared object
 * creates its widgets in the host dialog, takes values from the settings with Load, moves them
 * between its members and the radios and check boxes with Exchange, and hands them on through Fill
 * (an options object) or Store (the settings). Fill and Store read the members, so a saving
 * exchange has to run first; the rhythm style is the exception, read straight from the combo box.
 * One dialog only stores defaults, while the other also collects the tracks to transcribe again
 * and leaves them with the options for its caller.
 */
#include "app/dialogs/TranscriptionOptionsDlg.h"

#include "app/dialogs/DialogControls.h"
#include "app/dialogs/StaffLists.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/UiTypes.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace dialogs {

namespace {
// The index is the radio choice, so the order has to match the first three rest texts given to
// AddRadios in Create.
constexpr int kRestTicks[3] = {480, 240, 120};
} // namespace

// Only exact values match: 240 gives 1, while 360 or 0 falls through to 3.
int RestChoiceOfTicks(int nTicks) {
    for (int i = 0; i < 3; ++i)
        if (kRestTicks[i] == nTicks)
            return i;
    return 3;
}

// Anything outside 0 to 2 gives the keep-all value, including the -1 a button group reports when
// nothing is checked. The round trip is not exact for other tick counts: 360 loads as choice 3 and
// is stored back as the keep-all value.
int TicksOfRestChoice(int nChoice) {
    return nChoice >= 0 && nChoice < 3 ? kRestTicks[nChoice]
                                       : QV::CTranscriptionOptions::GetKeepAllRestsValue();
}

} // namespace dialogs

namespace {

// Adds a titled box of radios, one per text, and answers the button group, which belongs to the
// box and goes away with it.
QButtonGroup* AddRadios(CDialog* pDialog, QBoxLayout* pLayout, const char* pszTitle, int nFirstId,
                        std::initializer_list<const char*> texts) {
    auto* pGroup = new QGroupBox(QString::fromLatin1(pszTitle), pDialog);
    auto* pBox = new QVBoxLayout(pGroup);
    auto* pButtons = new QButtonGroup(pGroup);
    int nId = nFirstId;
    for (const char* text : texts) {
        // Only the first button carries the group's id: the ids after it are other
        // controls'.
        auto* pRadio = new QRadioButton(QString::fromLatin1(text), pGroup);
        // For example, the rest radios start at 1413, and the second would get 1414, which is
        // IDC_REMOVE_OVERLAPS.
        if (nId == nFirstId)
            CDialog::SetControlId(pRadio, nId);
        // Inside the group the buttons count from 0, so checkedId() can be kept directly as
        // m_nVoices or m_nRestChoice.
        pButtons->addButton(pRadio, nId - nFirstId);
        pBox->addWidget(pRadio);
        ++nId;
    }
    pLayout->addWidget(pGroup);
    return pButtons;
}

QCheckBox* AddCheck(CDialog* pDialog, QBoxLayout* pLayout, const char* text, int nId) {
    auto* pCheck = new QCheckBox(QString::fromLatin1(text), pDialog);
    CDialog::SetControlId(pCheck, nId);
    pLayout->addWidget(pCheck);
    return pCheck;
}

QDialogButtonBox* AddOkCancelHelp(CDialogWithHelp* pDialog, QBoxLayout* pLayout) {
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

} // namespace

// ---- the shared controls

void CTranscriptionOptionControls::Create(CDialog* pDialog, QBoxLayout* pLayout) {
    auto* pStyleRow = new QHBoxLayout;
    pStyleRow->addWidget(new QLabel(QStringLiteral("Rhythm style:"), pDialog));
    m_pStyle = new QComboBox(pDialog);
    CDialog::SetControlId(m_pStyle, IDC_RHYTHM_STYLE);
    pStyleRow->addWidget(m_pStyle, 1);
    pLayout->addLayout(pStyleRow);
    m_pDescription = new QLabel(pDialog);
    m_pDescription->setWordWrap(true);
    CDialog::SetControlId(m_pDescription, IDC_STYLE_DESCRIPTION);
    pLayout->addWidget(m_pDescription);
    // The lambda keeps this object's address, so the controls object must not move or be copied in
    // place of the original after Create; both dialogs hold it as a member.
    QObject::connect(m_pStyle, &QComboBox::currentIndexChanged, pDialog,
                     [this] { ShowDescription(); });
    // The order of the texts fixes the stored meaning: index 1 is what Fill and Store take as
    // split voices.
    m_pVoices = AddRadios(pDialog, pLayout, "Voices", IDC_VOICES,
              {"Single Voice Only", "Split (Upper and Lower) Voices"});
    // The pointer is not kept; Exchange finds the check box again by its id.
    AddCheck(pDialog, pLayout, "Remove Overlaps of Notes", IDC_REMOVE_OVERLAPS);
    m_pRest = AddRadios(pDialog, pLayout, "Remove Rests Smaller Than . . .", IDC_SMALLEST_REST,
              {"Quarter Rest", "8th Rest", "16th Rest", "Do Not Remove Rests"});
    auto* pOrnaments = new QGroupBox(QStringLiteral("Ornaments"), pDialog);
    auto* pBox = new QVBoxLayout(pOrnaments);
    for (const auto& [text, nId] : {std::pair{"Grace notes", int(IDC_GRACE_NOTES)},
                                    std::pair{"Trills", int(IDC_TRILLS)},
                                    std::pair{"Tremelos", int(IDC_TREMOLOS)}}) {
        auto* pCheck = new QCheckBox(QString::fromLatin1(text), pOrnaments);
        CDialog::SetControlId(pCheck, nId);
        pBox->addWidget(pCheck);
    }
    pLayout->addWidget(pOrnaments);
}

// Fills the style list and the members only. The radios and check boxes show the new values at the
// next exchange towards the controls.
void CTranscriptionOptionControls::Load(const CQLAppSettings& settings) {
    std::vector<std::string> names;
    QV::CTranscriptionOptions::GetRhythmStyleNames(names);
    std::string stored;
    settings.ReadRhythmStyle(stored);
    {
        // Clearing and refilling would otherwise emit index changes and look up descriptions for
        // passing selections. As the final selection is silent too, ShowDescription is called by
        // hand after the block.
        const QSignalBlocker block(m_pStyle);
        m_pStyle->clear();
        for (const std::string& name : names)
            m_pStyle->addItem(QString::fromStdString(name));
        const auto it = std::find(names.begin(), names.end(), stored);
        m_pStyle->setCurrentIndex(it != names.end() ? static_cast<int>(it - names.begin()) : 0);
    }
    ShowDescription();
    m_nVoices = settings.m_bTranscribeSplitVoices != 0 ? 1 : 0;
    m_bRemoveOverlaps = settings.m_bRemoveOverlappingNotes != 0;
    m_nRestChoice = dialogs::RestChoiceOfTicks(settings.m_nMinRestNotRemoved);
    m_bGraceNotes = settings.m_bTranscribeGraceNotes != 0;
    m_bTrills = settings.m_bTranscribeTrills != 0;
    m_bTremolos = settings.m_bTranscribeTremelos != 0;
}

// Runs both ways: saving reads the checked index into the member, otherwise the member checks its
// button. A value without a button, such as -1, leaves the group as it is.
void CTranscriptionOptionControls::Exchange(CDataExchange& dx) {
    for (auto [pGroup, pValue] : {std::pair{m_pVoices, &m_nVoices}, std::pair{m_pRest, &m_nRestChoice}}) {
        if (dx.m_bSaveAndValidate)
            *pValue = pGroup->checkedId();
        else if (QAbstractButton* pButton = pGroup->button(*pValue))
            pButton->setChecked(true);
    }
    dx.Check(IDC_REMOVE_OVERLAPS, m_bRemoveOverlaps);
    dx.Check(IDC_GRACE_NOTES, m_bGraceNotes);
    dx.Check(IDC_TRILLS, m_bTrills);
    dx.Check(IDC_TREMOLOS, m_bTremolos);
}

// The displayed text is also the key for the settings and the engine, so the entries must stay
// exactly the names the engine lists.
std::string CTranscriptionOptionControls::GetStyleName() const {
    return m_pStyle->currentText().toStdString();
}

void CTranscriptionOptionControls::ShowDescription() {
    std::string text;
    QV::CTranscriptionOptions::GetRhythmStyleDescription(GetStyleName(), text);
    m_pDescription->setText(QString::fromStdString(text));
}

void CTranscriptionOptionControls::Fill(QV::CTranscriptionOptions& options) const {
    options.SetRhythmStyle(GetStyleName());
    options.m_nShortestRestKept = dialogs::TicksOfRestChoice(m_nRestChoice);
    options.m_bSplitVoices = m_nVoices == 1 ? 1 : 0;
    options.m_bRemoveOverlappingNotes = m_bRemoveOverlaps ? 1 : 0;
    options.m_bTranscribeGraceNotes = m_bGraceNotes ? 1 : 0;
    options.m_bTranscribeTrills = m_bTrills ? 1 : 0;
    options.m_bTranscribeTremolos = m_bTremolos ? 1 : 0;
}

void CTranscriptionOptionControls::Store(CQLAppSettings& settings) const {
    settings.WriteRhythmStyle(GetStyleName());
    settings.SetTranscribeSplitVoices(m_nVoices == 1);
    settings.SetRemoveOverlappingNotes(m_bRemoveOverlaps);
    settings.SetMinRestNotRemoved(dialogs::TicksOfRestChoice(m_nRestChoice));
    settings.SetTranscribeGraceNotes(m_bGraceNotes);
    settings.SetTranscribeTrills(m_bTrills);
    settings.SetTranscribeTremelos(m_bTremolos);
}

// ---- the default options

CTranscriptionOptionsDlg::CTranscriptionOptionsDlg(QWidget* pParent)
    : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Transcription Options"));
    auto* pLayout = new QVBoxLayout(this);
    m_controls.Create(this, pLayout);
    auto* pNote = new QLabel(QStringLiteral("NOTE: To apply these options to a currently opened "
                                            "song, use the Re-Transcribe command in the Staff "
                                            "menu."),
                             this);
    pNote->setWordWrap(true);
    pLayout->addWidget(pNote);
    AddOkCancelHelp(this, pLayout);
}

// Load goes first because an exchange shows whatever the members hold at that moment.
BOOL CTranscriptionOptionsDlg::OnInitDialog() {
    m_controls.Load(GetShellSettings());
    return CDialogWithHelp::OnInitDialog();
}

void CTranscriptionOptionsDlg::DoDataExchange(CDataExchange& dx) {
    m_controls.Exchange(dx);
}

// A failed exchange leaves the dialog open and the settings untouched.
void CTranscriptionOptionsDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_controls.Store(GetShellSettings());
    EndDialog(IDOK);
}

// ---- the staves to transcribe again

CReTranscribeDlg::CReTranscribeDlg(QV::CStaffArrangement* pArrangement, QV::CTrack* pFrom,
                                   QV::CTrack* pTo, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pArrangement(pArrangement), m_pFrom(pFrom), m_pTo(pTo) {
    setWindowTitle(QStringLiteral("Re-Transcribe"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Select Staves to Re-Transcribe"), this));
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    AddSelectAllRow(this, pLayout, "Select All Staves", IDC_SELECT_ALL, "Unselect All Staves", IDC_UNSELECT_ALL,
                    [this] { SelectAll(true); },
                    [this] { SelectAll(false); });
    m_controls.Create(this, pLayout);
    auto* pWarning = new QLabel(
        QStringLiteral("WARNING: The re-transcription of staves removes any changes you have "
                       "previously made to the staff, other than to notes and lyrics."),
        this);
    pWarning->setWordWrap(true);
    pLayout->addWidget(pWarning);
    QDialogButtonBox* pButtons = AddOkCancelHelp(this, pLayout);
    // An ActionRole button triggers neither accepted nor rejected, so it needs its own connection
    // and the dialog stays open after a click.
    auto* pDefault = pButtons->addButton(QStringLiteral("Set As Default"),
                                         QDialogButtonBox::ActionRole);
    SetControlId(pDefault, IDC_SET_AS_DEFAULT);
    QObject::connect(pDefault, &QPushButton::clicked, this, [this] { OnSetAsDefault(); });
}

BOOL CReTranscribeDlg::OnInitDialog() {
    m_controls.Load(GetShellSettings());
    // The list has to be filled before rows can be matched to tracks and selected.
    dialogs::FillStaffList(m_pList, m_pArrangement, true);
    // From the "from" staff down to the "to" staff; everything when the "from" staff is
    // not listed.
    int nFrom = -1;
    for (int i = 0; i < m_pList->count(); ++i)
        if (dialogs::TrackOfEntry(m_pList, i) == m_pFrom)
            nFrom = i;
    if (nFrom < 0) {
        SelectAll(true);
    } else {
        // With rows A, B, C, D, from B and to C, this selects B and C. If the "to" staff is not
        // listed, or stands above the "from" staff, the loop never meets it and selects down to
        // the last row.
        for (int i = nFrom; i < m_pList->count(); ++i) {
            m_pList->item(i)->setSelected(true);
            if (dialogs::TrackOfEntry(m_pList, i) == m_pTo)
                break;
        }
    }
    return CDialogWithHelp::OnInitDialog();
}

void CReTranscribeDlg::DoDataExchange(CDataExchange& dx) {
    m_controls.Exchange(dx);
}

void CReTranscribeDlg::SelectAll(bool bSelect) {
    dialogs::SelectAllEntries(m_pList, bSelect);
}

// At least one staff must be selected, or the dialog warns and stays open. The options go only to
// m_options here; the stored defaults are left alone.
void CReTranscribeDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_tracks = dialogs::SelectedTracks(m_pList);
    if (m_tracks.empty()) {
        ShowWarning("Select at least one staff.");
        return;
    }
    m_controls.Fill(m_options);
    EndDialog(IDOK);
}

// Writes the current options as defaults at once, without looking at the staff selection.
// Cancelling the dialog afterwards does not take them back.
void CReTranscribeDlg::OnSetAsDefault() {
    if (!UpdateData(TRUE))
        return;
    m_controls.Fill(m_options);
    m_controls.Store(GetShellSettings());
}
