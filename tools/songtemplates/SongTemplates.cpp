/*
 * Holds the table of built-in templates and turns one entry into score-file bytes. The builder
 * assembles a temporary song in memory: first a conductor measure, then one track per staff, then
 * the brackets, which refer to those tracks, and last the staff arrangement and the save.
 */
#include "tools/songtemplates/SongTemplates.h"

#include "engine/engrave/Enbrackt.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

namespace QV::songtemplates {

namespace {

// General MIDI programs.
constexpr int kAcousticGrandPiano = 0;
constexpr int kViolin = 40;
constexpr int kViola = 41;
constexpr int kCello = 42;
constexpr int kVoiceOohs = 53;

constexpr int kBrace = 0;
constexpr int kSquareBracket = 1;

} // namespace

const std::vector<TemplateSpec>& GetTemplateSpecs() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    // Bracket numbers index the entry's own staves, both ends included: {1, 2, kBrace} in "Voice
    // and Piano" joins the two piano staves and leaves the voice out.
    static const std::vector<TemplateSpec> specs = {
        {"Piano",
         {{"Piano RH", "RH", CLEF_TREBLE, kAcousticGrandPiano},
          {"Piano LH", "LH", CLEF_BASS, kAcousticGrandPiano}},
         {{0, 1, kBrace}}},
        {"Voice and Piano",
         {{"Voice", "Vo.", CLEF_TREBLE, kVoiceOohs},
          {"Piano RH", "RH", CLEF_TREBLE, kAcousticGrandPiano},
          {"Piano LH", "LH", CLEF_BASS, kAcousticGrandPiano}},
         {{1, 2, kBrace}}},
        {"String Quartet",
         {{"Violin I", "Vln. I", CLEF_TREBLE, kViolin},
          {"Violin II", "Vln. II", CLEF_TREBLE, kViolin},
          {"Viola", "Vla.", CLEF_ALTO, kViola},
          {"Cello", "Vc.", CLEF_BASS, kCello}},
         {{0, 3, kSquareBracket}}},
        {"Treble Staff", {{"Treble", "", CLEF_TREBLE, kAcousticGrandPiano}}, {}},
        {"Bass Staff", {{"Bass", "", CLEF_BASS, kAcousticGrandPiano}}, {}},
    };
    return specs;
}

bool BuildTemplateBytes(const TemplateSpec& spec, std::vector<BYTE>& bytes, std::string& error) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    CConductor* pConductor = song.GetConductor();
    pConductor->AppendMeasures(nullptr, 1, nullptr);
    pConductor->EnsureInitialEvents(nullptr);
    std::vector<CTrack*> tracks;
    // The track added last, handed to the next AddTrack call; null for the first staff.
    CTrack* pPrevious = nullptr;
    for (const StaffSpec& staff : spec.staves) {
        CTrack* pTrack = song.GetTrackList()->AddTrack(nullptr, true, pPrevious, false);
        if (pTrack == nullptr) {
            error = "cannot add the staff " + std::string(staff.name);
            return false;
        }
        pTrack->SetName(nullptr, staff.name);
        pTrack->SetShortName(nullptr, staff.shortName);
        pTrack->SetProgram(nullptr, nullptr, 0, staff.nProgram, false);
        // A track that yields no measure is passed over without an error, and the spec's clef is
        // then not set.
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(0, nullptr, true)) {
            pMeasure->SetClef(nullptr, staff.nClef);
        }
        tracks.push_back(pTrack);
        pPrevious = pTrack;
    }
    for (const BracketSpec& bracket : spec.brackets) {
        // Both indices must lie within the spec's staves: at() throws std::out_of_range instead of
        // returning false with a reason.
        CEngraveBracketList::AddBracket(pConductor, nullptr, tracks.at(bracket.nFirst),
                                        tracks.at(bracket.nLast), bracket.nKind);
    }
    song.SyncStaffArrangements(nullptr);
    return song.SaveToBytes(bytes, error);
}

} // namespace QV::songtemplates
