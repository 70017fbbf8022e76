// Keys of the transcribed song: the key found from the durevad notes, or the keys that the
// conductor's key-signature events give, placed on the measures of every track.
#pragma once

class CUndoManager;

namespace QV {

class CTrack;
class CTrackList;

// The winning tonic's pitch class (0 = C .. 11 = B) of twelve pitch-class weights: the
// tonic whose major scale holds the largest weight; the lowest tonic wins a tie.
int FindMajorKeyTonic(const long long weights[12]);
// The tonic of the major key whose signature the weights call for: the major key of
// FindMajorKeyTonic, unless the harmonic minor scale (with its leading tone) of some tonic
// holds a larger weight: then that minor key's relative major, whose signature it is
// written with. A major key wins a tie; of minor keys the lowest tonic.
int FindKeySignatureTonic(const long long weights[12]);
// The key signature of the major key on the tonic: the number of accidentals and their
// kind (ACC_SHARP, ACC_FLAT, or ACC_NONE for none).
void GetMajorKeySignature(int nTonic, int& nAccidentals, int& nKind);

// Weighs every note of the list's tracks but the conductor (of pOnly alone when given) by
// its durevad length, finds the key (FindKeySignatureTonic) and gives its signature, as the
// sounding key, to every measure of every track, the conductor included (of pOnly alone when
// given). With bKeyFlag every measure but the first gets the key-change mark.
void DetectKeySignature(CUndoManager* pUndo, CTrackList* pTrackList, CTrack* pOnly, bool bKeyFlag);

// The conductor's key-signature events become the keys of the measures of every track:
// each event's key from its measure up to the next event's measure, no accidentals before
// the first; the events are deleted.
void ApplyKeySignatureEvents(CTrackList* pTrackList);

} // namespace QV
