/*
 * Edits settings that belong to a song: its title and authors, the pickup before playback, the
 * range of the tempo graph and the note duration adjustments. The first three read the song into
 * members, let UpdateData move these to and from the controls, and change the song only in OnOK,
 * inside a command begun on the score. The adjustments dialog instead works on a table handed to
 * it and parses its edits itself. Where defaults can be saved, they go to the shell settings,
 * apart from the song, and saving them leaves the dialog open.
 */
#include "app/dialogs/SongOptionDlgs.h"
#include "engine/notation/texts/Pagetext.h"

#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/ModelText.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Adds OK, Cancel and Help as the last row of the layout. The box is returned so that a dialog can
// put its own buttons beside them.
QDialogButtonBox* AddOptionButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

// Buttons with the action role do not close the dialog, which is what saving, restoring, clearing
// and importing need. The caller connects the click.
QPushButton* AddActionButton(QDialogButtonBox* pButtons, const char* text, int nId) {
    QPushButton* pButton = pButtons->addButton(QString::fromLatin1(text), QDialogButtonBox::ActionRole);
    CDialog::SetControlId(pButton, nId);
    return pButton;
}

// The position of a key is the index of its value in m_nValues and in the song's options, so the
// order here, in kPickupDefaults and in the SetOptions call must stay the same. Reordering one of
// them would store values under the wrong keys.
constexpr const char* kPickupKeys[8] = {
    "AdditionalPickupBeats",
    "CountPartialStartMeasure",
    "FullMeasures",
    "CountHangoverBeats",
    "AdditionalHangoverMeasures",
    "PlayPickupBeatsBeforePlaybackOrRecordingEvenIfNoMetronome",
    "PickupRecordingOnlyOrElseBothPlaybackAndRecording",
    "PickupMeasureCountForPractice",
};
// Used for keys that have no saved setting. The 1 at index 5 ticks the check box and the 1 at
// index 6 chooses the first radio button.
constexpr int kPickupDefaults[8] = {0, 1, 2, 1, 1, 1, 1, 1};

} // namespace

// ---- title and authors

CSongInfoDlg::CSongInfoDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Song Title and Authors"));
    // The edit starts with whatever this call returns, so pressing OK without typing stores that
    // text as the song's title.
    m_strTitle = m_pSong->GetTitleOrFileName();
    m_strComposer = m_pSong->GetComposer();
    m_strArranger = m_pSong->GetArranger();
    m_strLyricist = m_pSong->GetLyricist();
    m_strCopyist = m_pSong->GetCopyist();
    m_strCopyright = m_pSong->GetCopyright();
    m_strOther = m_pSong->GetOtherInformation();
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    const std::pair<const char*, int> fields[6] = {
        {"Song Title:", IDC_TITLE},  {"Composer:", IDC_COMPOSER}, {"Arranger:", IDC_ARRANGER},
        {"Lyricist:", IDC_LYRICIST}, {"Copyist:", IDC_COPYIST},   {"Copyright:", IDC_COPYRIGHT}};
    for (const auto& [label, nId] : fields) {
        auto* pEdit = new QLineEdit(this);
        SetControlId(pEdit, nId);
        pForm->addRow(QString::fromLatin1(label), pEdit);
    }
    auto* pOther = new QLineEdit(this);
    SetControlId(pOther, IDC_OTHER);
    pForm->addRow(QStringLiteral("Other information:"), pOther);
    pLayout->addLayout(pForm);
    auto* pTip = new QLabel(QStringLiteral("Tip: the score's \"Title\" page text follows the song "
                                           "title. Other author texts placed as fixed page text "
                                           "are not updated."),
                            this);
    pTip->setWordWrap(true);
    pLayout->addWidget(pTip);
    AddOptionButtons(this, pLayout);
}

// Runs in both directions: UpdateData(FALSE) shows the members and UpdateData(TRUE) reads the
// edits back into them. The song itself is not touched here.
void CSongInfoDlg::DoDataExchange(CDataExchange& dx) {
    dx.ModelText(IDC_TITLE, m_strTitle);
    dx.ModelText(IDC_COMPOSER, m_strComposer);
    dx.ModelText(IDC_ARRANGER, m_strArranger);
    dx.ModelText(IDC_LYRICIST, m_strLyricist);
    dx.ModelText(IDC_COPYIST, m_strCopyist);
    dx.ModelText(IDC_COPYRIGHT, m_strCopyright);
    dx.ModelText(IDC_OTHER, m_strOther);
}

void CSongInfoDlg::OnOK() {
    // The edits are read before the command begins, so a failed exchange returns with no command
    // left open on the score.
    if (!UpdateData(TRUE))
        return;
    m_pScore->BeginCommand("Song Title and Authors", 0);
    // The manager is fetched after BeginCommand and passed to every setter, which puts all seven
    // changes into the same undo step.
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    m_pSong->SetArranger(pUndo, m_strArranger);
    m_pSong->SetComposer(pUndo, m_strComposer);
    m_pSong->SetCopyist(pUndo, m_strCopyist);
    m_pSong->SetCopyright(pUndo, m_strCopyright);
    m_pSong->SetLyricist(pUndo, m_strLyricist);
    m_pSong->SetOtherInformation(pUndo, m_strOther);
    // The test that follows looks at the new title: clearing it adds no page texts, and a song
    // that already has page texts gets no further ones.
    m_pSong->SetTitle(pUndo, m_strTitle);
    // The title shows in the score's title page text: a song without page texts gets the
    // usual ones (the title centred on the first page), in the same undo step.
    if (!m_pSong->HasPageTexts() && !m_strTitle.empty()) {
        QV::AddTitlePageTexts(m_pSong, pUndo);
        // Undo and redo lay the pages out again with or without them.
        m_pSong->SetLayoutChangedFrom(0);
    }
    // Reached with or without new page texts, so the command begun above is closed on both ways
    // through.
    m_pSong->EndTransaction(-1, TRUE, FALSE);
    EndDialog(IDOK);
}

// ---- pickup beats

CPickupBeatsDlg::CPickupBeatsDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Pickup Beats"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pGroup = new QGroupBox(QStringLiteral("Before the start of playback or recording . . ."), this);
    auto* pBox = new QVBoxLayout(pGroup);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Count"), pGroup));
    auto* pMeasures = new QLineEdit(pGroup);
    pMeasures->setMaximumWidth(60);
    SetControlId(pMeasures, IDC_MEASURES);
    pRow->addWidget(pMeasures);
    pRow->addWidget(new QLabel(QStringLiteral("full measures before the starting measure"), pGroup));
    pBox->addLayout(pRow);
    auto* pSilent = new QCheckBox(
        QStringLiteral("Play the pickup beats even if the metronome is silent thereafter"), pGroup);
    SetControlId(pSilent, IDC_EVEN_IF_SILENT);
    pBox->addWidget(pSilent);
    auto* pRadios = new QButtonGroup(pGroup);
    const char* texts[2] = {"Play pickup only for recording, not playback",
                            "Play pickup for playback, as well as recording"};
    // The radio buttons take consecutive ids from IDC_RECORDING_ONLY, and their index is what
    // m_nChoice holds: 0 for recording only, 1 for playback as well. A button put between them
    // would shift that meaning.
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(texts[i]), pGroup);
        SetControlId(pRadio, IDC_RECORDING_ONLY + i);
        pRadios->addButton(pRadio, i);
        pBox->addWidget(pRadio);
    }
    pLayout->addWidget(pGroup);
    QDialogButtonBox* pButtons = AddOptionButtons(this, pLayout);
    QObject::connect(AddActionButton(pButtons, "Save As Default", IDC_SAVE_DEFAULT),
                     &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    QObject::connect(AddActionButton(pButtons, "Restore Default", IDC_RESTORE_DEFAULT),
                     &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
}

// Copies the song's values and derives the two control members from them before the base class
// goes on, so that they are set by the time the controls are filled.
BOOL CPickupBeatsDlg::OnInitDialog() {
    for (int i = 0; i < 8; ++i)
        m_nValues[i] = m_pSong->GetPickupBeatsOptions()->m_nValue[i];
    // The radio index is the reverse of the stored flag: a 1 gives button 0, and any other value
    // gives button 1. A stored 2 would therefore be written back as 0 after the next reading of
    // the controls.
    m_nChoice = m_nValues[6] == 1 ? 0 : 1;
    m_bEvenIfSilent = m_nValues[5] != 0;
    return CDialogWithHelp::OnInitDialog();
}

void CPickupBeatsDlg::DoDataExchange(CDataExchange& dx) {
    // The edit after "Count" holds the second value.
    dx.Text(IDC_MEASURES, m_nValues[1]);
    dx.Check(IDC_EVEN_IF_SILENT, m_bEvenIfSilent);
    dx.Radio(IDC_RECORDING_ONLY, m_nChoice);
    // Only when reading the controls are the check box and radio button folded back into the
    // array. The values at 0, 2, 3, 4 and 7 have no control and pass through as they were loaded.
    if (dx.m_bSaveAndValidate) {
        m_nValues[5] = m_bEvenIfSilent ? 1 : 0;
        m_nValues[6] = m_nChoice == 0 ? 1 : 0;
    }
}

void CPickupBeatsDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_pScore->BeginCommand("Pickup Beats Options", 0);
    const int* v = m_nValues;
    // All eight values are passed, including those the dialog does not show, so these keep what
    // the song had or what Restore Default loaded.
    m_pSong->GetPickupBeatsOptions()->SetOptions(m_pSong->GetRecordingManager(), v[0], v[1], v[2],
                                                 v[3], v[4], v[5], v[6], v[7]);
    // The layout is invalidated after the options are set and before the notation is updated, so
    // that the update works with the new values.
    m_pSong->InvalidateLayout(m_pSong->GetRecordingManager());
    m_pScore->UpdateNotation(-1, TRUE, 0);
    EndDialog(IDOK);
}

// Reads the controls first, so that what is saved is what the user sees and not the values from
// when the dialog opened. The song stays unchanged until OK.
void CPickupBeatsDlg::OnSaveAsDefault() {
    if (!UpdateData(TRUE))
        return;
    CQLAppSettings& settings = GetShellSettings();
    for (int i = 0; i < 8; ++i)
        settings.WriteSetting("SetupOptions", kPickupKeys[i], m_nValues[i]);
}

void CPickupBeatsDlg::OnRestoreDefault() {
    const CQLAppSettings& settings = GetShellSettings();
    for (int i = 0; i < 8; ++i)
        m_nValues[i] = settings.GetProfileInt("SetupOptions", kPickupKeys[i], kPickupDefaults[i]);
    // Both control members must be derived again before UpdateData(FALSE). Otherwise the controls
    // would show the old choice, and the next reading would write it over the restored values.
    m_nChoice = m_nValues[6] == 1 ? 0 : 1;
    m_bEvenIfSilent = m_nValues[5] != 0;
    UpdateData(FALSE);
}

// ---- tempo graph range

CTempoGraphMinMaxDlg::CTempoGraphMinMaxDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Tempo Graph Min and Max Values"));
    m_pSong->GetTempoGraphRange(m_nMin, m_nMax);
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    for (const auto& [label, nId] : {std::pair{"Minimum tempo:", int(IDC_MIN)},
                                     std::pair{"Maximum tempo:", int(IDC_MAX)}}) {
        auto* pEdit = new QLineEdit(this);
        SetControlId(pEdit, nId);
        pForm->addRow(QString::fromLatin1(label), pEdit);
    }
    pLayout->addLayout(pForm);
    QDialogButtonBox* pButtons = AddOptionButtons(this, pLayout);
    pButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Save for Current Song"));
    QObject::connect(AddActionButton(pButtons, "Save As Default", IDC_SAVE_DEFAULT),
                     &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
}

// Each limit check comes right after its own edit is exchanged, so it tests the number just read.
// Both tempos must lie from 10 to 500; the distance between them is left to CheckRange.
void CTempoGraphMinMaxDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_MIN, m_nMin);
    dx.MinMaxInt(m_nMin, 10, 500);
    dx.Text(IDC_MAX, m_nMax);
    dx.MinMaxInt(m_nMax, 10, 500);
}

bool CTempoGraphMinMaxDlg::CheckRange() {
    // With a maximum of 120 a minimum of 110 passes, since 110 is not above 120 - 10, while 111 is
    // refused. The test also catches a minimum equal to or above the maximum.
    if (m_nMin > m_nMax - 10) {
        ShowWarning("The minimum tempo value must be at least 10 less than the maximum value");
        return false;
    }
    return true;
}

void CTempoGraphMinMaxDlg::OnOK() {
    // The order matters: CheckRange looks at the members, which hold the typed numbers only after
    // UpdateData has succeeded.
    if (!UpdateData(TRUE) || !CheckRange())
        return;
    m_pScore->BeginCommand("Set Tempo Graph Range", 0);
    m_pSong->SetTempoGraphRange(m_nMin, m_nMax);
    m_pSong->EndTransaction(-1, TRUE, FALSE);
    EndDialog(IDOK);
}

void CTempoGraphMinMaxDlg::OnSaveAsDefault() {
    if (!UpdateData(TRUE) || !CheckRange())
        return;
    CQLAppSettings& settings = GetShellSettings();
    settings.WriteSetting("SetupOptions", "TempoGraphMin", m_nMin);
    settings.WriteSetting("SetupOptions", "TempoGraphMax", m_nMax);
    // The settings keep the pair, and this static call also gives it to the song class in the
    // running program. The open song's own range is not set here.
    QV::CSong::SetTempoGraphDefaults(m_nMin, m_nMax);
}

// ---- note duration adjustments

CNoteDurationAdjustmentDlg::CNoteDurationAdjustmentDlg(QV::CNoteDurationAdjustmentTable* pTable,
                                                       QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pTable(pTable) {
    setWindowTitle(QStringLiteral("Note Duration Adjustment"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    // Row i has the edit with id IDC_FIRST_EDIT + i, and FillEdits and ReadEdits find it by the
    // same sum. The ids after the first must stay free for kRows edits.
    for (int i = 0; i < QV::CNoteDurationAdjustmentTable::kRows; ++i) {
        auto* pEdit = new QLineEdit(this);
        pEdit->setMaximumWidth(80);
        SetControlId(pEdit, IDC_FIRST_EDIT + i);
        const int nTicks = QV::CNoteDurationAdjustmentTable::GetDurationThreshold(i);
        pForm->addRow(QString::number(nTicks) + QStringLiteral(" ticks"), pEdit);
    }
    pLayout->addWidget(new QLabel(QStringLiteral("Adjustment (in ticks); one quarter note = 480 ticks"), this));
    pLayout->addLayout(pForm);
    auto* pTip = new QLabel(QStringLiteral("Tip:  Note duration adjustments should usually be negative, "
                                           "so that the as-performed durations are shorter than the "
                                           "as-durevad durations."),
                            this);
    pTip->setWordWrap(true);
    pLayout->addWidget(pTip);
    QDialogButtonBox* pButtons = AddOptionButtons(this, pLayout);
    QObject::connect(AddActionButton(pButtons, "Clear", IDC_CLEAR), &QPushButton::clicked, this,
                     [this] { OnClear(); });
    QObject::connect(AddActionButton(pButtons, "Import...", IDC_IMPORT), &QPushButton::clicked, this,
                     [this] { OnImport(); });
    QObject::connect(AddActionButton(pButtons, "Save As Default", IDC_SAVE_DEFAULT),
                     &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    QObject::connect(AddActionButton(pButtons, "Restore Default", IDC_RESTORE_DEFAULT),
                     &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
}

BOOL CNoteDurationAdjustmentDlg::OnInitDialog() {
    FillEdits();
    return CDialogWithHelp::OnInitDialog();
}

// Shows the table in the edits and replaces whatever was typed there. It has to run after each
// change made to the table behind the edits, or OK would read the old texts back over it.
void CNoteDurationAdjustmentDlg::FillEdits() {
    for (int i = 0; i < QV::CNoteDurationAdjustmentTable::kRows; ++i) {
        const int nTicks = QV::CNoteDurationAdjustmentTable::GetDurationThreshold(i);
        if (auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIRST_EDIT + i)))
            pEdit->setText(QString::number(m_pTable->GetAdjustment(nTicks)));
    }
}

void CNoteDurationAdjustmentDlg::ReadEdits(QV::CNoteDurationAdjustmentTable& table) const {
    for (int i = 0; i < QV::CNoteDurationAdjustmentTable::kRows; ++i) {
        const auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIRST_EDIT + i));
        // Taking at most six characters keeps the number at 999999 or below, so the sum further
        // down cannot overflow an int. A missing edit counts as empty text and gives 0.
        const std::string text = pEdit != nullptr ? pEdit->text().left(6).toStdString() : std::string();
        // An optional sign and the leading digits; none gives 0.
        size_t at = 0;
        while (at < text.size() && text[at] == ' ')
            ++at;
        bool bNegative = false;
        // One sign at most is consumed. " -25x" gives -25, as reading stops at the x, while "--5"
        // gives 0, because the second sign is no digit.
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            bNegative = text[at++] == '-';
        int nValue = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            nValue = nValue * 10 + (text[at++] - '0');
        table.SetAdjustment(QV::CNoteDurationAdjustmentTable::GetDurationThreshold(i),
                            bNegative ? -nValue : nValue, nullptr);
    }
}

// Typed numbers reach the caller's table only here, whereas Clear, Import and Restore Default
// write to it at once.
void CNoteDurationAdjustmentDlg::OnOK() {
    ReadEdits(*m_pTable);
    EndDialog(IDOK);
}

// The edits are filled from the table afterwards, so they show what SetDefaults has put there.
void CNoteDurationAdjustmentDlg::OnClear() {
    m_pTable->SetDefaults();
    FillEdits();
}

bool CNoteDurationAdjustmentDlg::ImportFrom(const std::string& path) {
    // The other song lives only for this call, so its adjustments are copied out before it is
    // destroyed. When loading fails or the song has no adjustments, the table and the edits stay
    // as they were.
    std::unique_ptr<QV::CSong> pOther(QV::CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
    if (pOther == nullptr || pOther->GetDurationAdjustments() == nullptr)
        return false;
    m_pTable->Copy(*pOther->GetDurationAdjustments());
    FillEdits();
    return true;
}

void CNoteDurationAdjustmentDlg::OnImport() {
    std::string folder;
    GetShellSettings().GetSongsFolder(folder);
    // The filter holds zero characters between its parts, so its length is given: 17 for the
    // label, 5 for the pattern and 3 zeros make 25. Without it the string would end at the first
    // zero.
    CCustomFileDialog dialog(TRUE, FALSE, "vqs", std::string("Note File (*.vqs)\0*.vqs\0\0", 25),
                             folder, this);
    dialog.setWindowTitle(QStringLiteral("Import Note Duration Adjustments"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportFrom(dialog.selectedFiles().front().toStdString());
}

void CNoteDurationAdjustmentDlg::OnSaveAsDefault() {
    QV::CNoteDurationAdjustmentTable table;
    // A local table takes the typed numbers, so saving them as defaults leaves the caller's table
    // alone.
    ReadEdits(table);
    CQLAppSettings& settings = GetShellSettings();
    for (int i = 0; i < QV::CNoteDurationAdjustmentTable::kRows; ++i)
        settings.WriteProfileInt(QV::CNoteDurationAdjustmentTable::kProfileSection,
                                 QV::CNoteDurationAdjustmentTable::GetProfileKey(i).c_str(),
                                 table.GetAdjustment(QV::CNoteDurationAdjustmentTable::GetDurationThreshold(i)));
}

void CNoteDurationAdjustmentDlg::OnRestoreDefault() {
    const CQLAppSettings& settings = GetShellSettings();
    for (int i = 0; i < QV::CNoteDurationAdjustmentTable::kRows; ++i) {
        const int nTicks = QV::CNoteDurationAdjustmentTable::GetDurationThreshold(i);
        // The fallback is the row's present value in the table, so a row with no saved default
        // keeps its adjustment. A number typed for such a row but not yet stored is lost when the
        // edits are refilled.
        const int nValue = settings.GetProfileInt(QV::CNoteDurationAdjustmentTable::kProfileSection,
                                                  QV::CNoteDurationAdjustmentTable::GetProfileKey(i).c_str(),
                                                  m_pTable->GetAdjustment(nTicks));
        m_pTable->SetAdjustment(nTicks, nValue, nullptr);
    }
    FillEdits();
}
