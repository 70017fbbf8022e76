// Writes a song as a score file of an older song schema: the song's record in the form
// that schema had (its class record carries that schema), with the records of the objects
// it holds in their current form (their classes carry their own schema, 513; the song's own is 514). The readers
// branch on each class's schema, and the records that the song stores inline branch on the
// song's, so such a file is read exactly as one of that age.
//
// The default-song tool and the tests of older files use it. The values that only older
// files hold (page layout, spacing, concert pitch, ...) are given in OldSongFields.
#pragma once

#include "engine/engrave/Enpgtext.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/Trcklist.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EventComment.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <cstring>
#include <string>
#include <vector>

namespace QV::oldfile {

struct OldSongFields {
    // Below 462: the part's page layout, portrait flag (from 428) and paper size (from 441).
    int nUnits = 1;
    int margins[6] = {1000, 800, 500, 500, 500, 0};
    int bOddPagesLeft = 0;
    int bPortrait = 1;
    int nPaperSize = 9;
    // From 468 below 484, the two vertical spacing values (first, second); below 484 from
    // 426 the horizontal spacing percent.
    int nOldSpacing[2] = {96, 64};
    int nOldHorizontalSpacing = 100;
    // Below 488.
    int bConcertPitch = 0;
    // From 432 and from 409, before 491.
    int bShowInstrumentNames = 0;
    int instrumentNameValues[4] = {0, 1, 0, 1};
    int nFlagByte = 0;
};

inline void PutByte(CArchive& ar, int v) { ar << static_cast<BYTE>(v); }
inline void PutWord(CArchive& ar, int v) { ar << static_cast<WORD>(v); }

// The font table as a file of the schema holds it: its descriptions branch on the song's
// schema, whole points before 509.
inline void WriteFontTable(CArchive& ar, const CSong& song, int nSchema) {
    const CSongFontManager* pTable = song.GetFontManager();
    if (nSchema >= 509 || pTable == nullptr) {
        ar << pTable;
        return;
    }
    CSongFontManager points(nullptr, const_cast<CSong*>(&song), FALSE);
    for (int i = 0; i < pTable->GetFontCount(); ++i) {
        CFontDescription description(*pTable->GetFontDescription(i));
        description.m_nSize /= 10;
        points.FindOrAddFont(description, TRUE, nullptr);
    }
    ar << &points;
}

// The pickup-beats options as a song record of the schema holds them.
inline void WritePickupBeats(CArchive& ar, const CPickupBeatsOptions& options, int nSchema) {
    const int* v = options.m_nValue;
    PutByte(ar, v[0]);
    PutByte(ar, v[3]);
    PutWord(ar, v[1]);
    PutWord(ar, v[2]);
    PutWord(ar, v[4]);
    if (nSchema >= 438) {
        PutByte(ar, v[5]);
    }
    if (nSchema >= 439) {
        PutByte(ar, v[6]);
    }
    if (nSchema >= 496) {
        PutWord(ar, v[7]);
    }
}

inline void WriteEventListFilter(CArchive& ar, const CEventListFilter& filter, int nSchema) {
    using F = CEventListFilter;
    const int order[] = {F::kNotes,      F::kProgram, F::kTempo, F::kVolume,           F::kPan,
                         F::kPitchBend,  F::kSustain, F::kOtherControllers, F::kModulation,
                         F::kRpn,        F::kNrpn};
    for (int nFlag : order) {
        PutByte(ar, filter.Get(nFlag) ? 1 : 0);
    }
    if (nSchema >= 507) {
        PutByte(ar, filter.Get(F::kSysEx) ? 1 : 0);
    }
    if (nSchema >= 511) {
        PutByte(ar, filter.Get(F::kChannelPressure) ? 1 : 0);
        PutByte(ar, filter.Get(F::kKeyPressure) ? 1 : 0);
    }
    for (int i = 0; i < 128; ++i) {
        PutByte(ar, filter.Get(F::kFirstController + i) ? 1 : 0);
    }
}

// The whole file: the song's class record with nSchema, then its record of that schema.
inline std::vector<BYTE> WriteOldSong(const CSong& song, int nSchema,
                                      const OldSongFields& old = OldSongFields()) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    PutWord(ar, 0xFFFF);
    PutWord(ar, nSchema);
    PutWord(ar, 5);
    ar.Write("CSong", 5);
    // The class takes the first index and the song the next, as the object writer maps them.
    ar.MapObject(reinterpret_cast<const CObject*>(RUNTIME_CLASS(CSong)));
    ar.MapObject(&song);

    ar << song.GetTrackList();
    if (nSchema >= 414) {
        ar << song.GetStaffArrangement();
    }
    if (nSchema >= 460) {
        song.GetArrangementList()->Serialize(ar);
    }
    ar << song.GetPageTexts();
    WriteFontTable(ar, song, nSchema);
    if (nSchema < 462) {
        PutWord(ar, old.nUnits);
        for (int m : old.margins) {
            PutWord(ar, m);
        }
        PutByte(ar, old.bOddPagesLeft);
    }
    PutByte(ar, song.AreMeasureNumbersShown());
    PutWord(ar, song.GetMeasureNumberInterval());
    if (nSchema >= 465) {
        PutWord(ar, song.GetFirstMeasureNumber());
    }
    if (nSchema >= 471) {
        PutByte(ar, song.IsCollapseMultipleMeasureRests());
    }
    if (nSchema >= 468 && nSchema < 484) {
        PutWord(ar, old.nOldSpacing[0]);
        PutWord(ar, old.nOldSpacing[1]);
    }
    if (nSchema < 488) {
        PutByte(ar, old.bConcertPitch);
    }
    if (nSchema >= 421 && nSchema < 444) {
        for (int i = 0; i < 4; ++i) {
            PutWord(ar, 0x5A5A); // dropped by the reader
        }
    }
    if (nSchema >= 432) {
        PutByte(ar, old.bShowInstrumentNames);
    }
    if (nSchema >= 452 && nSchema < 467) {
        PutByte(ar, 0x5A); // dropped by the reader
    }
    if (nSchema >= 409) {
        for (int v : old.instrumentNameValues) {
            PutWord(ar, v);
        }
    }
    PutByte(ar, song.IsHideEmptyStaves());
    if (nSchema >= 413) {
        PutWord(ar, song.GetPageTurnAnticipation());
    }
    if (nSchema >= 415) {
        PutByte(ar, song.GetNoteEntryVelocity());
    }
    if (nSchema >= 415 && nSchema < 433) {
        BYTE block[208];
        std::memset(block, 0x5A, sizeof block); // dropped by the reader
        ar.Write(block, sizeof block);
    }
    if (nSchema >= 434) {
        song.GetDurationAdjustments()->Serialize(ar);
    }
    if (nSchema >= 417) {
        CChordNameDisplayOptions options;
        song.GetChordNameDisplayOptions(options);
        options.Serialize(ar);
    }
    if (nSchema >= 418) {
        WritePickupBeats(ar, *song.GetPickupBeatsOptions(), nSchema);
    }
    if (nSchema >= 419) {
        ar << song.GetTitle();
    }
    if (nSchema >= 423) {
        PutByte(ar, old.nFlagByte);
    }
    if (nSchema >= 426 && nSchema < 484) {
        PutWord(ar, old.nOldHorizontalSpacing);
    }
    if (nSchema >= 428 && nSchema < 462) {
        PutByte(ar, old.bPortrait);
    }
    if (nSchema >= 430) {
        ar << song.GetCopyright();
    }
    if (nSchema >= 470) {
        ar << song.GetComposer() << song.GetArranger() << song.GetLyricist() << song.GetCopyist()
           << song.GetOtherInformation();
    }
    if (nSchema >= 437) {
        int nLow = 0;
        int nHigh = 0;
        song.GetTempoGraphRange(nLow, nHigh);
        PutWord(ar, nLow);
        PutWord(ar, nHigh);
    }
    if (nSchema >= 441 && nSchema < 462) {
        PutWord(ar, old.nPaperSize);
    }
    if (nSchema >= 505) {
        WriteEventListFilter(ar, const_cast<CSong&>(song).GetEventListFilter(), nSchema);
    }
    if (nSchema >= 506) {
        ar << song.GetNamedSysExList();
    }
    if (nSchema >= 510) {
        PutByte(ar, song.IsShowAdjustmentBarlines());
    }
    if (nSchema >= 514) {
        WriteCommentTexts(ar, song.GetTrackList());
    }
    ar.Close();
    return file.Detach();
}

} // namespace QV::oldfile
