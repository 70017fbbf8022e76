// The part wizard: an easy-to-read part prepared from the song in five steps (type of part,
// lyrics, melody, chord names, fonts) and built in one undoable command: the current part
// kept under a name, a copy named after the part type made current, only the chosen staves
// shown, the melody split from its accompaniment, lyrics copied onto the melody, chord
// names transcribed and the font sizes set. The choices are kept per part type.
#pragma once

#include "engine/song/music/Notedefs.h"

#include <QWizard>
#include <QWizardPage>

#include <string>
#include <vector>

class CQLAppSettings;
class CQLView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace QV {
class CSong;
class CTrack;
} // namespace QV

namespace dialogs {

enum EPartType { kSingAlong = 0, kEasyNotes = 1, kFakeBook = 2, kCustom = 3, kPartTypeNone = 4 };

// Everything the preparation needs.
struct CPartChoices {
    int nType = kSingAlong;
    bool bIncludeLyrics = true;
    QV::CTrack* pLyricTrack = nullptr;
    QV::CTrack* pMelodyTrack = nullptr;
    int nMelodyDisplay = 0; // 0 melody only, 1 melody and accompaniment, 2 as it is
    int nChordOption = 0;   // 0 transcribe now, 1 already transcribed, 2 none
    std::string chordStyle = "Default";
    std::vector<QV::CTrack*> chordTracks;
    int nAlignTicks = 480;
    int nNotesSize = 12;
    int nLyricsSize = 12;
    int nChordNamesSize = 12;
};

// The profile section of a part type's choices.
const char* PartTypeSection(int nType);
// The type's defaults, then its stored choices (a stored chord option 1 reads as the
// default); and the choices written back (option 1, and its style, not written).
void LoadPartChoices(const CQLAppSettings& settings, int nType, CPartChoices& choices);
void StorePartChoices(CQLAppSettings& settings, const CPartChoices& choices);

// The alignment values offered for the meter (ticks) and the one chosen first.
std::vector<int> ChordAlignmentValues(const QV::METER& meter, int& nChosen);

// The preparation as one command on the view (nCommand: the view command that asked, 42956
// for an Easy Notes part); FALSE when the view refused it.
BOOL PreparePart(CQLView& view, const CPartChoices& choices, unsigned nCommand);

// The melody staff the wizard proposes: with a lyric staff, the track whose notes line up
// with its lyrics; else a staff named "Melody" or "Vocal"; else the staff with most notes.
QV::CTrack* GuessMelodyTrack(QV::CSong* pSong, QV::CTrack* pLyricTrack);

} // namespace dialogs

class CPartWizard : public QWizard {
public:
    enum { PAGE_TYPE = 0, PAGE_LYRICS, PAGE_MELODY, PAGE_CHORDS, PAGE_FONTS };
    // nType kPartTypeNone: the stored last type; an introductory text when given.
    CPartWizard(QV::CSong* pSong, CQLView* pView, int nType, const std::string& intro,
                unsigned nCommand, QWidget* pParent = nullptr);
    void initializePage(int nId) override;
    bool validateCurrentPage() override;

    QV::CSong* GetSong() const { return m_pSong; }
    dialogs::CPartChoices& Choices() { return m_choices; }
    // The controls of the pages, by page.
    QButtonGroup* TypeChoice() const { return m_pType; }
    QCheckBox* IncludeLyrics() const { return m_pIncludeLyrics; }
    QComboBox* LyricStaff() const { return m_pLyricStaff; }
    QComboBox* MelodyStaff() const { return m_pMelodyStaff; }
    QButtonGroup* MelodyDisplay() const { return m_pMelodyDisplay; }
    QButtonGroup* ChordOption() const { return m_pChordOption; }
    QListWidget* ChordStaves() const { return m_pChordStaves; }
    QSpinBox* Alignment() const { return m_pAlignment; }
    const std::vector<int>& AlignmentValues() const { return m_alignments; }
    QSpinBox* FontSize(int nWhich) const { return m_pSizes[nWhich]; }
    void ListChordStaves(bool bAll);

private:
    void LoadTypeChoices();
    void FillStaffCombo(QComboBox* pCombo, QV::CTrack* pSelected);
    void EnableChordControls();

    QV::CSong* m_pSong;
    CQLView* m_pView;
    unsigned m_nCommand;
    dialogs::CPartChoices m_choices;
    bool m_bHasLyrics = false;
    QButtonGroup* m_pType;
    QCheckBox* m_pIncludeLyrics;
    QComboBox* m_pLyricStaff;
    QLabel* m_pNoLyrics;
    QComboBox* m_pMelodyStaff;
    QButtonGroup* m_pMelodyDisplay;
    QButtonGroup* m_pChordOption;
    QComboBox* m_pChordStyle;
    QListWidget* m_pChordStaves;
    QSpinBox* m_pAlignment;
    std::vector<int> m_alignments;
    QSpinBox* m_pSizes[3];
};
