/*
 * Turns a song's current staff arrangement into a readable part, from choices gathered page by
 * page in a wizard. The type page loads that type's stored choices into m_choices; each later page
 * fills its controls from m_choices in initializePage and writes them back in validateCurrentPage.
 * The fonts page comes last: it stores the choices and hands them to PreparePart, which makes all
 * song changes through one undo manager. The steps in PreparePart depend on their order, since
 * staff visibility first carries the chord source staves and then the staves of the finished part.
 */
#include "app/dialogs/PartWizard.h"

#include "app/dialogs/ChordStyleDlgs.h"
#include "app/dialogs/DialogControls.h"
#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "platform/ui/UiTypes.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/music/IniList.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "engine/transcribe/ChordStyle.h"
#include "platform/ui/Dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <cctype>

namespace dialogs {

namespace {

// Indexed by part type, so the order must match EPartType. The name goes into the command label
// and becomes the name of the new arrangement.
const char* const kPartNames[4] = {"Sing-Along Part", "Easy Notes Part", "Fake Book Lead Sheet",
                                   "Custom Part"};
// Same index and order as kPartNames.
const char* const kPartStatus[4] = {"Preparing Sing-Along part...", "Preparing Easy Notes part...",
                                    "Preparing fake book lead sheet...", "Preparing custom part..."};

// The starting values for a type with nothing stored. Easy Notes gives no lyrics, melody only,
// "Easy Chords" and sizes 18, 12 and 14 for notes, lyrics and chord names; Sing-Along gives
// lyrics, no chord names and sizes 12, 14 and 12. Custom alone leaves the melody staff unsplit.
CPartChoices DefaultChoices(int nType) {
    CPartChoices c;
    c.nType = nType;
    c.bIncludeLyrics = nType != kEasyNotes;
    c.nMelodyDisplay = nType == kCustom ? 2 : 0;
    c.nChordOption = nType == kSingAlong ? 2 : 0;
    c.chordStyle = nType == kEasyNotes ? "Easy Chords" : "Default";
    c.nNotesSize = nType == kEasyNotes ? 18 : 12;
    c.nLyricsSize = nType == kSingAlong ? 14 : 12;
    c.nChordNamesSize = nType == kEasyNotes || nType == kFakeBook ? 14 : 12;
    return c;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for accented letters.
std::string LowerCased(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lets a caller pass a null track and get a null staff back.
QV::CStaffDescription* StaffOf(QV::CStaffArrangement* pArrangement, QV::CTrack* pTrack) {
    return pTrack != nullptr ? pArrangement->FindStaffOfTrack(pTrack) : nullptr;
}

// A staff for the track after the reference staff, unless it has one.
QV::CStaffDescription* EnsureStaff(CUndoManager* pUndo, QV::CStaffArrangement* pArrangement,
                                   QV::CTrack* pTrack, QV::CStaffDescription* pAfter) {
    // Reusing a staff that is already there keeps a track from getting a second one in the same
    // arrangement.
    if (QV::CStaffDescription* pStaff = pArrangement->FindStaffOfTrack(pTrack))
        return pStaff;
    return pArrangement->AddStaff(pUndo, pTrack, true, pAfter);
}

// Changes only the size of a font slot: it starts from the slot's present description, so the
// other attributes carry over, and falls back to a default description when the slot has none.
void SetSlotSize(CUndoManager* pUndo, QV::CSongFontManager* pFonts,
                 QV::CStaffArrangement* pArrangement, int nSlot, int nTenths) {
    const QV::CFontDescription* pNow = pFonts->GetSlotDescription(pArrangement, nSlot);
    QV::CFontDescription description;
    if (pNow != nullptr)
        description = *pNow;
    description.SetSize(nTenths);
    // Zero is no size of its own but means that the slot inherits its size; any other value
    // switches inheritance off.
    description.m_bInheritSize = nTenths == 0 ? TRUE : FALSE;
    pFonts->SetFont(pUndo, pArrangement, nSlot, description);
}

} // namespace

// Each type has its own section, so changing the sizes for one type leaves the others alone. The
// default section, "PreparePart", is also where the last used type is kept.
const char* PartTypeSection(int nType) {
    switch (nType) {
    case kSingAlong:
        return "PrepareSingAlongPart";
    case kEasyNotes:
        return "PrepareEasyNotesPart";
    case kFakeBook:
        return "PrepareFakeBookPart";
    case kCustom:
        return "PrepareCustomPart";
    default:
        return "PreparePart";
    }
}

// Fills only the stored options; the track pointers and nAlignTicks in choices keep their values,
// because they belong to a song and not to the settings. Display option and sizes are clamped, so
// a damaged setting still gives a valid radio button id and a size the spin boxes accept: a stored
// size of 90 reads as 40.
void LoadPartChoices(const CQLAppSettings& settings, int nType, CPartChoices& choices) {
    const CPartChoices d = DefaultChoices(nType);
    const char* section = PartTypeSection(nType);
    choices.nType = nType;
    choices.bIncludeLyrics = settings.GetProfileInt(section, "IncludeLyrics", d.bIncludeLyrics) != 0;
    choices.nMelodyDisplay =
        std::clamp(settings.GetProfileInt(section, "DisplayMelodyOption", d.nMelodyDisplay), 0, 2);
    // Out-of-range values fall back to the type's default instead of being clamped; clamping a
    // stored 7 would give 2 and silently turn chord names off.
    int nChord = settings.GetProfileInt(section, "ChordNameTranscriptionOption", d.nChordOption);
    // "Already transcribed" is never a default.
    if (nChord == 1 || nChord < 0 || nChord > 2)
        nChord = d.nChordOption;
    choices.nChordOption = nChord;
    choices.chordStyle = settings.GetProfileString(section, "ChordStyle", d.chordStyle.c_str());
    choices.nNotesSize = std::clamp(settings.GetProfileInt(section, "FontSizeNotes", d.nNotesSize), 6, 40);
    choices.nLyricsSize = std::clamp(settings.GetProfileInt(section, "FontSizeLyrics", d.nLyricsSize), 6, 40);
    choices.nChordNamesSize =
        std::clamp(settings.GetProfileInt(section, "FontSizeChordNames", d.nChordNamesSize), 6, 40);
}

// The type goes to the shared section, where the wizard looks when it is opened without a type;
// the rest goes to the type's own section.
void StorePartChoices(CQLAppSettings& settings, const CPartChoices& c) {
    settings.WriteProfileInt("PreparePart", "PartType", c.nType);
    const char* section = PartTypeSection(c.nType);
    settings.WriteProfileInt(section, "IncludeLyrics", c.bIncludeLyrics ? 1 : 0);
    settings.WriteProfileInt(section, "DisplayMelodyOption", c.nMelodyDisplay);
    // Option 1 describes the song at hand and is set by the wizard itself when chord names exist.
    // Skipping it leaves the option and style stored earlier in place for the next song.
    if (c.nChordOption != 1) {
        settings.WriteProfileInt(section, "ChordNameTranscriptionOption", c.nChordOption);
        settings.WriteProfileString(section, "ChordStyle", c.chordStyle);
    }
    settings.WriteProfileInt(section, "FontSizeNotes", c.nNotesSize);
    settings.WriteProfileInt(section, "FontSizeLyrics", c.nLyricsSize);
    settings.WriteProfileInt(section, "FontSizeChordNames", c.nChordNamesSize);
}

// A quarter note is 480 ticks here, so 1920 / d is one beat of the denominator. Examples: 4/4
// offers 240, 480 and 960 with 480 chosen; 6/8 offers 240 and 720 with 720 chosen; 5/8 offers just
// 240. nChosen is an index into the result, not a tick value.
std::vector<int> ChordAlignmentValues(const QV::METER& meter, int& nChosen) {
    const int d = meter.m_denominator;
    if (d <= 4) {
        nChosen = 1;
        return {240, 480, 960};
    }
    const int n = meter.GetNumerator();
    // Compound meters also offer the dotted beat of three denominator notes, 5760 / d. The test
    // for 6 keeps 3/8 out, which would otherwise pass the division by three.
    if (n >= 6 && n % 3 == 0) {
        nChosen = 1;
        return {1920 / d, 5760 / d};
    }
    nChosen = 0;
    return {1920 / d};
}

// A name match ends the search at once, whatever the note counts. May return null when no staff
// matches by name and none that is counted has a note.
QV::CTrack* GuessMelodyTrack(QV::CSong* pSong, QV::CTrack* pLyricTrack) {
    if (pLyricTrack != nullptr) {
        if (QV::CTrack* pMatch = pLyricTrack->FindTrackMatchingLyrics(60))
            return pMatch;
        return pLyricTrack;
    }
    QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    QV::CTrack* pMost = nullptr;
    size_t nMost = 0;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        QV::CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        // The name is tested before drum and muted tracks are dropped, so a muted "Lead Vocals" is
        // still proposed. The match is on part of the name and ignores case.
        const std::string name = LowerCased(pTrack->GetName());
        if (name.find("melody") != std::string::npos || name.find("vocal") != std::string::npos)
            return pTrack;
        if (pTrack->IsDrum() || pTrack->IsMuted())
            continue;
        size_t nNotes = 0;
        for (QV::CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr; e = e->GetNext())
            nNotes += e->IsNoteOn() ? 1 : 0;
        // The strict comparison gives a tie to the earlier staff and keeps a track without notes
        // from being chosen.
        if (nNotes > nMost) {
            nMost = nNotes;
            pMost = pTrack;
        }
    }
    return pMost;
}

// Builds the part from choices alone, with no use of the wizard's controls. Nothing in the song is
// touched until the view has accepted the command; after that the function runs to its end and
// returns TRUE.
BOOL PreparePart(CQLView& view, const CPartChoices& c, unsigned nCommand) {
    // Both name tables have four entries, so the type is brought into 0 to 3 before it is used as
    // an index; kPartTypeNone (4) becomes Custom.
    const int nType = std::clamp(c.nType, 0, 3);
    const std::string partName = kPartNames[nType];
    const std::string label = "Prepare " + partName;
    if (!view.BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return FALSE;
    // Comes before the first change to the song, so that repagination is paused by the time staves
    // and tracks are altered.
    view.GetScore()->WaitForRepaginationPause();
    CWaitCursor wait;
    GetUserMessages().SetStatusText(kPartStatus[nType]);
    QV::CSong* pSong = view.GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    QV::CStaffArrangement* pBefore = pSong->GetStaffArrangement();
    // Only an unnamed arrangement gets this name; one the user has named, or one prepared earlier,
    // keeps its own.
    if (pBefore->GetName().empty())
        pBefore->SetName(pUndo, "Before Preparing " + partName, true);
    // Staff visibility, fonts and spacing are set on this copy from here on, which leaves pBefore
    // as the arrangement to go back to.
    QV::CStaffArrangement* pPart = pBefore->CreateCopy(pUndo, pSong->GetArrangementList());
    pPart->SetName(pUndo, partName, true);
    view.ClearSelection(FALSE);
    pSong->SetStaffArrangement(pUndo, pPart);
    // Leaves the conductor's staff and staves without a track as they are. Used twice: before the
    // chord source staves are shown and again before the melody staves are.
    const auto hideAll = [&] {
        POSITION pos = nullptr;
        for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
            if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
                p->SetHidden(pUndo, true);
    };

    // Chord names.
    if (c.nChordOption == 2) {
        // The present set is read first and one entry changed, so that object types already hidden
        // in the copy stay hidden.
        QV::CHideTypesOfObjects types;
        pPart->GetHiddenObjectTypes(types);
        types.m_nHide[QV::CHideTypesOfObjects::kChordNames] = 1;
        pPart->SetHiddenObjectTypes(pUndo, types);
    } else if (c.nChordOption == 0 && !c.chordTracks.empty()) {
        // TranscribeChordNames is not given the chosen tracks. It gets pPart, in which they are
        // the only track staves shown, so this hiding and showing has to come before the call.
        // With option 1, or with no tracks chosen, nothing is transcribed and the chord names stay
        // as they are.
        hideAll();
        for (QV::CTrack* pTrack : c.chordTracks)
            if (QV::CStaffDescription* pStaff = StaffOf(pPart, pTrack))
                pStaff->SetHidden(pUndo, false);
        // The stored style; a name the list does not hold names every type.
        const std::unique_ptr<CIniFileEnumSection> pList = dialogs::ChordStyleList();
        // The style is handed a raw pointer to the list. pList is declared first and therefore
        // destroyed last, so the pointer stays valid for as long as the style exists.
        QV::CChordStyle style(pList->Find(c.chordStyle) >= 0 ? pList.get() : nullptr);
        style.Load(c.chordStyle);
        QV::TranscribeChordNames(view.GetScore(), pPart, style, 0, -1, c.nAlignTicks);
    }
    // Hides the chord source staves again; what the finished part shows is decided by the melody
    // step below.
    hideAll();

    // The melody, split from its accompaniment unless shown as it is.
    QV::CTrack* pMelody = c.pMelodyTrack;
    // pMelody is replaced when the split makes a new track, and the lyrics, Easy Notes and key
    // signature steps below all work on the replacement. Without a melody track these steps are
    // skipped and the track staves stay hidden.
    if (pMelody != nullptr) {
        QV::CStaffDescription* pStaff = EnsureStaff(pUndo, pPart, pMelody, nullptr);
        if (c.nMelodyDisplay == 2) {
            pStaff->SetHidden(pUndo, false);
        } else {
            QV::CTrack* pNewMelody = nullptr;
            QV::CTrack* pAccompaniment = nullptr;
            // Either result may stay null, so each is checked on its own below.
            pMelody->SplitMelodyAndNonMelody(pUndo, &pNewMelody, &pAccompaniment, true);
            // Keeps the accompaniment directly after the staff that shows the melody: the new
            // melody staff if there is one, else the original.
            QV::CStaffDescription* pAfter = pStaff;
            if (pNewMelody != nullptr) {
                // The original still holds melody and accompaniment together, so it is hidden once
                // the melody has a staff of its own.
                pStaff->SetHidden(pUndo, true);
                pAfter = EnsureStaff(pUndo, pPart, pNewMelody, pStaff);
                pAfter->SetHidden(pUndo, false);
                pMelody = pNewMelody;
            } else {
                pStaff->SetHidden(pUndo, false);
            }
            // The accompaniment gets a staff in both split modes; display 0 hides it and display 1
            // shows it.
            if (pAccompaniment != nullptr)
                EnsureStaff(pUndo, pPart, pAccompaniment, pAfter)
                    ->SetHidden(pUndo, c.nMelodyDisplay == 0);
        }
    }

    // Lyrics.
    if (c.bIncludeLyrics && c.pLyricTrack != nullptr && pMelody != nullptr &&
        c.pLyricTrack != pMelody) {
        // After a split pMelody is a new track, so the lyrics are copied even when the user picked
        // the same staff for lyrics and melody. The copy runs from the start of the song to the
        // conductor's end location.
        QV::CLocation end;
        pSong->GetConductor()->GetEndLocation(end);
        QV::CopyLyricsBetweenTracks(pMelody, pUndo, c.pLyricTrack, 0, QV::CLocation(0, 0), end);
        // Has to follow the copy: the lyrics come from another track, whose timing need not fall
        // exactly on the notes of the melody.
        pMelody->AttachLyricsToNearbyNotes(pUndo, 60, 60);
    } else if (!c.bIncludeLyrics && c.pLyricTrack != nullptr && c.pLyricTrack == pMelody &&
               pMelody->HasLyrics()) {
        // Reached only when the shown melody track carries the lyrics itself, so that hiding a
        // staff cannot remove them. The lyrics stay in the track and are hidden in this part.
        QV::CHideTypesOfObjects types;
        pPart->GetHiddenObjectTypes(types);
        types.m_nHide[QV::CHideTypesOfObjects::kLyrics] = 1;
        pPart->SetHiddenObjectTypes(pUndo, types);
    }

    // Fonts, in tenths of a point ("Default Font" first: the others inherit from it).
    QV::CSongFontManager* pFonts = pSong->GetFontManager();
    // Slot 0 must carry the notes size because slot 1, set to 0, inherits it. A notes size of 18
    // is passed as 180.
    SetSlotSize(pUndo, pFonts, pPart, 0, c.nNotesSize * 10);
    SetSlotSize(pUndo, pFonts, pPart, 1, 0);
    SetSlotSize(pUndo, pFonts, pPart, 2, c.nLyricsSize * 10);
    SetSlotSize(pUndo, pFonts, pPart, 14, c.nChordNamesSize * 10);

    // pMelody is the split-off track if there is one, otherwise the chosen track. Its key
    // signature is set to no sharps or flats in all measures, through pUndo like the other
    // changes.
    if (nType == kEasyNotes && pMelody != nullptr) {
        if (QV::CStaffDescription* pStaff = StaffOf(pPart, pMelody)) {
            pStaff->SetEasyNotesOption1(pUndo, 1);
            pStaff->SetEasyNotesOption2(pUndo, 1);
        }
        pMelody->SetKeySignatureInAllMeasures(pUndo, 0, QV::ACC_NONE, false, true);
    }
    pPart->SetShowInstrumentNames(pUndo, FALSE);
    // Depends on the command that asked and not on the part type, so an Easy Notes part prepared
    // through another command keeps its spacing. The default notes size of 18 passes the test; 12
    // does not.
    if (nCommand == 42956 && c.nNotesSize >= 14)
        pPart->SetHorizontalSpacingPercent(pUndo, 60);

    // The closing steps go from data to screen: the range is cleared, the track measures are
    // marked invalid, the notation is rebuilt from them and only then is the score redrawn.
    GetUserMessages().SetDefaultStatusText();
    view.GetRangeSelection().Clear();
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    view.GetScore()->UpdateNotation(-1, TRUE, 0);
    view.InvalidateScore(FALSE);
    return TRUE;
}

} // namespace dialogs

// ---- the wizard

namespace {

// Button ids count up from 0 in the order of the texts and are used directly as nType,
// nMelodyDisplay and nChordOption, so reordering the texts changes what a choice means. Only the
// first radio button gets a control id.
QButtonGroup* AddWizardRadios(QWidget* pPage, QVBoxLayout* pLayout, int nFirstId,
                            std::initializer_list<const char*> texts) {
    auto* pGroup = new QButtonGroup(pPage);
    int i = 0;
    for (const char* text : texts) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(text), pPage);
        if (i == 0)
            CDialog::SetControlId(pRadio, nFirstId);
        pGroup->addButton(pRadio, i++);
        pLayout->addWidget(pRadio);
    }
    return pGroup;
}

// Reads back the pointer that FillStaffCombo stored as void*; the types must match for the variant
// to give it back. An empty combo has index -1 and yields null.
QV::CTrack* ComboTrack(const QComboBox* pCombo) {
    return pCombo->currentIndex() < 0
               ? nullptr
               : static_cast<QV::CTrack*>(pCombo->currentData().value<void*>());
}

} // namespace

// Builds the controls of all pages but fills in only the type page. The other pages depend on
// choices made before them and are filled by initializePage.
CPartWizard::CPartWizard(QV::CSong* pSong, CQLView* pView, int nType, const std::string& intro,
                         unsigned nCommand, QWidget* pParent)
    : QWizard(pParent), m_pSong(pSong), m_pView(pView), m_nCommand(nCommand) {
    setWindowTitle(QStringLiteral("Prepare Part Wizard"));
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::HaveHelpButton, true);
    InstallWizardHelp(this, {{PAGE_TYPE, 2054}, {PAGE_LYRICS, 2056}, {PAGE_MELODY, 2055},
                             {PAGE_CHORDS, 2057}, {PAGE_FONTS, 2058}});
    // Any type outside 0 to 3, kPartTypeNone included, means the last stored one. That value is
    // clamped too, because button(nType) below must find a button.
    if (nType < 0 || nType > 3)
        nType = std::clamp(GetShellSettings().GetProfileInt("PreparePart", "PartType", 0), 0, 3);

    auto* pTypePage = new QWizardPage(this);
    pTypePage->setTitle(QStringLiteral("Prepare Part Wizard:  Select Type of Part (Step 1 of 5)"));
    auto* pTypeLayout = new QVBoxLayout(pTypePage);
    if (!intro.empty()) {
        auto* pIntro = new QLabel(QString::fromStdString(intro), pTypePage);
        pIntro->setWordWrap(true);
        CDialog::SetControlId(pIntro, 1570);
        pTypeLayout->addWidget(pIntro);
    }
    m_pType = AddWizardRadios(pTypePage, pTypeLayout, 1563,
                            {"Sing-Along", "Easy-Notes", "Fake Book Lead Sheet", "Custom"});
    m_pType->button(nType)->setChecked(true);
    setPage(PAGE_TYPE, pTypePage);

    auto* pLyricsPage = new QWizardPage(this);
    pLyricsPage->setTitle(QStringLiteral("Prepare Part Wizard:  Lyrics Options (Step 2 of 5)"));
    auto* pLyricsLayout = new QVBoxLayout(pLyricsPage);
    m_pIncludeLyrics =
        new QCheckBox(QStringLiteral("Include lyrics in the newly prepared part."), pLyricsPage);
    CDialog::SetControlId(m_pIncludeLyrics, 1516);
    m_pLyricStaff = new QComboBox(pLyricsPage);
    CDialog::SetControlId(m_pLyricStaff, 1755);
    m_pNoLyrics = new QLabel(QStringLiteral("This song does not have any staves with lyrics.  Hit "
                                            "the 'Next' button to skip this step."),
                             pLyricsPage);
    CDialog::SetControlId(m_pNoLyrics, 1590);
    pLyricsLayout->addWidget(m_pIncludeLyrics);
    pLyricsLayout->addWidget(m_pLyricStaff);
    pLyricsLayout->addWidget(m_pNoLyrics);
    // Runs on each change of the box, including setChecked in initializePage, so m_bHasLyrics has
    // to be set before that call.
    QObject::connect(m_pIncludeLyrics, &QCheckBox::toggled, this,
                     [this](bool bOn) { m_pLyricStaff->setEnabled(bOn && m_bHasLyrics); });
    setPage(PAGE_LYRICS, pLyricsPage);

    auto* pMelodyPage = new QWizardPage(this);
    pMelodyPage->setTitle(QStringLiteral("Prepare Part Wizard:  Melody Options (Step 3 of 5)"));
    auto* pMelodyLayout = new QVBoxLayout(pMelodyPage);
    m_pMelodyStaff = new QComboBox(pMelodyPage);
    CDialog::SetControlId(m_pMelodyStaff, 1756);
    pMelodyLayout->addWidget(m_pMelodyStaff);
    m_pMelodyDisplay = AddWizardRadios(
        pMelodyPage, pMelodyLayout, 1567,
        {"Display only melody notes.  Move the accompaniment notes to a second staff, but hide "
         "that staff.",
         "Display melody notes in one staff, and accompaniment notes in a second staff.",
         "Display the melody staff as it is. Do not split the staff into seprate melody and "
         "accompaniment staves."});
    setPage(PAGE_MELODY, pMelodyPage);

    auto* pChordPage = new QWizardPage(this);
    pChordPage->setTitle(QStringLiteral("Prepare Part Wizard:  Chord Names Options (Step 4 of 5)"));
    auto* pChordLayout = new QVBoxLayout(pChordPage);
    m_pChordOption = AddWizardRadios(pChordPage, pChordLayout, 1565,
                                   {"Transcribe chord names now.",
                                    "Skip this step, because chord names have already been "
                                    "transcribed.",
                                    "Skip this step.  Do not display chord names."});
    m_pChordStyle = new QComboBox(pChordPage);
    CDialog::SetControlId(m_pChordStyle, 1338);
    // Being editable lets setCurrentText accept any style name; the list itself holds only the one
    // loaded for the part type.
    m_pChordStyle->setEditable(true);
    pChordLayout->addWidget(m_pChordStyle);
    m_pChordStaves = new QListWidget(pChordPage);
    m_pChordStaves->setSelectionMode(QAbstractItemView::MultiSelection);
    CDialog::SetControlId(m_pChordStaves, 1819);
    pChordLayout->addWidget(m_pChordStaves);
    auto* pStaffButtons = new QHBoxLayout;
    auto* pAll = new QPushButton(QStringLiteral("All Staves (except drums)"), pChordPage);
    auto* pViewed = new QPushButton(QStringLiteral("Currently Viewed Staves"), pChordPage);
    pStaffButtons->addWidget(pAll);
    pStaffButtons->addWidget(pViewed);
    pChordLayout->addLayout(pStaffButtons);
    auto* pReview = new QPushButton(QStringLiteral("Review or Edit Chord Style"), pChordPage);
    pStaffButtons->addWidget(pReview);
    QObject::connect(pReview, &QPushButton::clicked, this, [this] {
        CChordStyleDlg dialog(m_pChordStyle->currentText().toStdString(), this);
        // Cancelling the style dialog leaves the name in the combo unchanged.
        if (RunDialogModal(dialog) == IDOK)
            m_pChordStyle->setCurrentText(QString::fromStdString(dialog.m_strStyle));
    });
    QObject::connect(pAll, &QPushButton::clicked, this, [this] { ListChordStaves(true); });
    QObject::connect(pViewed, &QPushButton::clicked, this, [this] { ListChordStaves(false); });
    m_pAlignment = new QSpinBox(pChordPage);
    CDialog::SetControlId(m_pAlignment, 1817);
    auto* pAlignRow = new QFormLayout;
    pAlignRow->addRow(QStringLiteral("Alignment (ticks):"), m_pAlignment);
    pChordLayout->addLayout(pAlignRow);
    // idClicked is not emitted by setChecked, which is why initializePage calls
    // EnableChordControls itself.
    QObject::connect(m_pChordOption, &QButtonGroup::idClicked, this, [this] { EnableChordControls(); });
    setPage(PAGE_CHORDS, pChordPage);

    auto* pFontPage = new QWizardPage(this);
    pFontPage->setTitle(QStringLiteral("Prepare Part Wizard:  Font Options (Step 5 of 5)"));
    auto* pFontForm = new QFormLayout(pFontPage);
    const std::pair<const char*, int> sizes[3] = {
        {"Notes:", 1187}, {"Lyrics:", 1185}, {"Chord names:", 1186}};
    for (int i = 0; i < 3; ++i) {
        m_pSizes[i] = new QSpinBox(pFontPage);
        // The same limits LoadPartChoices clamps to, so setting a loaded size never alters it.
        m_pSizes[i]->setRange(6, 40);
        CDialog::SetControlId(m_pSizes[i], sizes[i].second);
        pFontForm->addRow(QString::fromLatin1(sizes[i].first), m_pSizes[i]);
    }
    setPage(PAGE_FONTS, pFontPage);
    setStartId(PAGE_TYPE);
}

// Lists the tracks of the current arrangement's staves. Each item carries its track pointer, so
// two staves with the same name stay distinct. If pSelected is null or has no staff here, the
// combo stays on its first item.
void CPartWizard::FillStaffCombo(QComboBox* pCombo, QV::CTrack* pSelected) {
    pCombo->clear();
    QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        QV::CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        pCombo->addItem(QString::fromStdString(pTrack->GetName()),
                        QVariant::fromValue(static_cast<void*>(pTrack)));
        if (pTrack == pSelected)
            pCombo->setCurrentIndex(pCombo->count() - 1);
    }
}

// Walks the song's track list rather than the arrangement, so tracks without a staff are listed
// too; with bAll false those and tracks on hidden staves start unselected. Each call rebuilds the
// list and drops what the user had selected by hand.
void CPartWizard::ListChordStaves(bool bAll) {
    m_pChordStaves->clear();
    QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
    POSITION pos = nullptr;
    QV::CTrackList* pTracks = m_pSong->GetTrackList();
    for (QV::CTrack* pTrack = pTracks->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTracks->GetNextTrack(pos)) {
        if (pTrack->IsConductor())
            continue;
        // Passing the list to the constructor adds the item and gives the list ownership, so
        // clear() deletes it.
        auto* pItem = new QListWidgetItem(QString::fromStdString(pTrack->GetName()), m_pChordStaves);
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(pTrack)));
        const QV::CStaffDescription* pStaff = pArrangement->FindStaffOfTrack(pTrack);
        pItem->setSelected(bAll || (pStaff != nullptr && !pStaff->IsHidden()));
    }
}

// Style, staves and alignment matter only to option 0, transcribing now.
void CPartWizard::EnableChordControls() {
    const bool bOn = m_pChordOption->checkedId() == 0;
    m_pChordStyle->setEnabled(bOn);
    m_pChordStaves->setEnabled(bOn);
    m_pAlignment->setEnabled(bOn);
}

// Runs whenever the type page is left, so going back to it and on again replaces options changed
// on later pages with the stored ones. checkedId is -1 with no button checked, which max turns
// into Sing-Along.
void CPartWizard::LoadTypeChoices() {
    const int nType = std::max(0, m_pType->checkedId());
    dialogs::LoadPartChoices(GetShellSettings(), nType, m_choices);
}

// QWizard calls this each time a page is reached with Next, so a page revisited that way is filled
// anew. The type page needs no case, as the constructor sets it up.
void CPartWizard::initializePage(int nId) {
    switch (nId) {
    case PAGE_LYRICS: {
        m_choices.pLyricTrack = m_pSong->GetTrackList()->FindTrackWithMostLyrics();
        m_bHasLyrics = m_choices.pLyricTrack != nullptr;
        FillStaffCombo(m_pLyricStaff, m_choices.pLyricTrack);
        // Overrules the stored choice for a song without lyrics, so the box cannot show a tick
        // that has no effect.
        if (!m_bHasLyrics)
            m_choices.bIncludeLyrics = false;
        m_pIncludeLyrics->setChecked(m_choices.bIncludeLyrics);
        m_pIncludeLyrics->setEnabled(m_bHasLyrics);
        m_pLyricStaff->setVisible(m_bHasLyrics);
        m_pLyricStaff->setEnabled(m_bHasLyrics && m_choices.bIncludeLyrics);
        m_pNoLyrics->setVisible(!m_bHasLyrics);
        break;
    }
    case PAGE_MELODY:
        // The proposal is worked out again on each visit and uses the lyric track even when lyrics
        // are not to be included.
        FillStaffCombo(m_pMelodyStaff, dialogs::GuessMelodyTrack(m_pSong, m_choices.pLyricTrack));
        m_pMelodyDisplay->button(m_choices.nMelodyDisplay)->setChecked(true);
        break;
    case PAGE_CHORDS: {
        m_pChordStyle->clear();
        m_pChordStyle->addItem(QString::fromStdString(m_choices.chordStyle));
        // Chord names the song already has are kept.
        if (QV::HasChordNames(m_pSong->GetConductor()))
            m_choices.nChordOption = 1;
        m_pChordOption->button(m_choices.nChordOption)->setChecked(true);
        QV::METER meter;
        // The meter is read at the start of the song; later meter changes do not affect the
        // alignments offered.
        m_pSong->GetConductor()->GetMeter(meter, 0);
        int nChosen = 0;
        m_alignments = dialogs::ChordAlignmentValues(meter, nChosen);
        // The spin box holds an index into m_alignments and not a number of ticks: in 4/4 it runs
        // from 0 to 2, and its starting value 1 stands for 480.
        m_pAlignment->setRange(0, static_cast<int>(m_alignments.size()) - 1);
        m_pAlignment->setValue(nChosen);
        ListChordStaves(false);
        EnableChordControls();
        break;
    }
    case PAGE_FONTS:
        m_pSizes[0]->setValue(m_choices.nNotesSize);
        m_pSizes[1]->setValue(m_choices.nLyricsSize);
        m_pSizes[2]->setValue(m_choices.nChordNamesSize);
        break;
    default:
        break;
    }
}

// Moves the controls of the page being left into m_choices, which the next page's initializePage
// then reads. On the fonts page this is where the part is made.
bool CPartWizard::validateCurrentPage() {
    switch (currentId()) {
    case PAGE_TYPE:
        LoadTypeChoices();
        break;
    case PAGE_LYRICS:
        m_choices.bIncludeLyrics = m_bHasLyrics && m_pIncludeLyrics->isChecked();
        // The track is kept even with the box unticked, because PreparePart needs it to hide
        // lyrics that sit on the melody itself.
        m_choices.pLyricTrack = m_bHasLyrics ? ComboTrack(m_pLyricStaff) : nullptr;
        break;
    case PAGE_MELODY:
        m_choices.pMelodyTrack = ComboTrack(m_pMelodyStaff);
        m_choices.nMelodyDisplay = std::max(0, m_pMelodyDisplay->checkedId());
        break;
    case PAGE_CHORDS: {
        m_choices.nChordOption = std::max(0, m_pChordOption->checkedId());
        m_choices.chordStyle = m_pChordStyle->currentText().toStdString();
        // Cleared first, since a second pass through the page would otherwise add the same tracks
        // again.
        m_choices.chordTracks.clear();
        for (int i = 0; i < m_pChordStaves->count(); ++i)
            if (m_pChordStaves->item(i)->isSelected())
                m_choices.chordTracks.push_back(static_cast<QV::CTrack*>(
                    m_pChordStaves->item(i)->data(Qt::UserRole).value<void*>()));
        const int nAt = std::clamp(m_pAlignment->value(), 0,
                                   std::max(0, static_cast<int>(m_alignments.size()) - 1));
        // Turns the index into ticks, for example 1 into 720 in 6/8, with 480 as the fallback for
        // an empty list.
        m_choices.nAlignTicks = m_alignments.empty() ? 480 : m_alignments[static_cast<size_t>(nAt)];
        break;
    }
    case PAGE_FONTS:
        m_choices.nNotesSize = m_pSizes[0]->value();
        m_choices.nLyricsSize = m_pSizes[1]->value();
        m_choices.nChordNamesSize = m_pSizes[2]->value();
        // Stored before the part is made, so the choices are remembered even when the view refuses
        // the command. Without a view they are only stored.
        dialogs::StorePartChoices(GetShellSettings(), m_choices);
        if (m_pView != nullptr)
            dialogs::PreparePart(*m_pView, m_choices, m_nCommand);
        break;
    default:
        break;
    }
    return QWizard::validateCurrentPage();
}
