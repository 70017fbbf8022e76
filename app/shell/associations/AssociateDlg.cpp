/*
 * Lets the user tie three file types to the program and give them back to their earlier owners.
 * The constructor asks for the present state of each type and keeps it twice, once for the check
 * box and once as the starting point. OnOK compares the two and acts on the types whose box was
 * changed, saving the earlier owner before taking a type over so that clearing the box later can
 * restore it.
 */
#include "app/shell/associations/AssociateDlg.h"

#include "platform/ui/UiTypes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CAssociateWithMidFileDlg::CAssociateWithMidFileDlg(QWidget* pParent, ProgramRunner runner)
    : CDialogWithHelp(IDD, pParent), m_associations(std::move(runner)) {
    m_strProgramPath = QCoreApplication::applicationFilePath().toStdString();
    m_bMidiChecked = m_bMidiAtStart = m_associations.IsAssociated(".mid");
    m_bKaraokeChecked = m_bKaraokeAtStart = m_associations.IsAssociated(".kar");
    m_bScoreChecked = m_bScoreAtStart = m_associations.IsAssociated(".vqs");

    setWindowTitle(QStringLiteral("Associate Quillora with .VQS, .MID and .KAR Files"));
    auto* pLayout = new QVBoxLayout(this);
    auto addText = [&](const char* text) {
        auto* pLabel = new QLabel(QString::fromUtf8(text), this);
        pLabel->setWordWrap(true);
        pLayout->addWidget(pLabel);
    };
    auto addBox = [&](int nID, const char* text) {
        auto* pBox = new QCheckBox(QString::fromUtf8(text), this);
        SetControlId(pBox, nID);
        pLayout->addWidget(pBox);
    };
    addText("This option determines whether your desktop will automatically choose Quillora to "
            "display a .MID or .KAR file when you open it from a file list or from your "
            "Internet browser.");
    addBox(IDC_MIDI, "Associate Quillora with MIDI (.mid) Files");
    addBox(IDC_KARAOKE, "Associate Quillora with Karaoke (.kar) Files");
    addText("If you have multiple versions of Quillora, then set a checkmark here if you want "
            "Quillora to automatically .VQS files.");
    addBox(IDC_SCORE, "Associate Quillora with Quillora (.vqs) Files");
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CAssociateWithMidFileDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CAssociateWithMidFileDlg::reject);
    pLayout->addWidget(pButtons);
}

void CAssociateWithMidFileDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_KARAOKE, m_bKaraokeChecked);
    dx.Check(IDC_MIDI, m_bMidiChecked);
    dx.Check(IDC_SCORE, m_bScoreChecked);
}

void CAssociateWithMidFileDlg::OnOK() {
    // When the boxes cannot be read the dialog stays open and no association is touched.
    if (!UpdateData(TRUE))
        return;
    // The desktop entry is installed before the loop, so that it exists when a type is associated
    // with the program.
    if (m_bMidiChecked || m_bKaraokeChecked || m_bScoreChecked)
        m_associations.InstallDesktopEntry(m_strProgramPath);
    struct Type {
        const char* extension;
        const char* valueName;
        BOOL checked;
        BOOL atStart;
    } types[] = {
        {".mid", "PrevMidiFileAssoc", m_bMidiChecked, m_bMidiAtStart},
        {".kar", "PrevKarFileAssoc", m_bKaraokeChecked, m_bKaraokeAtStart},
        // The score type's previous owner is kept as well, so that it can be given back.
        {".vqs", "PrevVqsFileAssoc", m_bScoreChecked, m_bScoreAtStart},
    };
    for (const Type& t : types) {
        // Comparing with FALSE turns any nonzero BOOL into true, so 1 and 2 count as the same
        // state. Skipping unchanged types also protects the saved owner: saving again for a type
        // already held would record this program as its own predecessor.
        if ((t.checked != FALSE) == (t.atStart != FALSE))
            continue;
        if (t.checked) {
            // The order matters: after Associate the earlier owner could no longer be read.
            m_associations.SavePreviousAssociation(t.extension, t.valueName);
            m_associations.Associate(t.extension);
        } else {
            m_associations.RestoreAssociation(t.extension, t.valueName);
        }
    }
    EndDialog(IDOK);
}
