#include "engine/transcribe/Notclust.h"
#include "engine/transcribe/Trnsopts.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"

namespace QV {

int CNoteClusterArray::QuantizeRhythm(CTranscriptionOptions* pOptions, CConductor* pConductor) {
    m_pOptions = pOptions;
    for (CNoteCluster* p : m_clusters) {
        CLocation location;
        pConductor->TicksToLocation(p->m_nTick, location);
        p->m_location = location;
        p->m_nTupletKind = 0;
        p->m_nTupletPlace = 0;
        p->m_nTupletSpan = 0;
    }
    return 0;
}

int CNoteClusterArray::FindBoundaryCluster(int, int, bool) const {
    return -1;
}
int CNoteClusterArray::QuantizeBlock(const BLOCK&, METER) {
    return 0;
}
int CNoteClusterArray::FindInteriorClusters(const BLOCK&, int*) const {
    return 0;
}
int CNoteClusterArray::SubdivideBlock(const BLOCK&, METER) {
    return 0;
}
int CNoteClusterArray::PlaceOneNote(const BLOCK&, int, METER) {
    return 0;
}
int CNoteClusterArray::PlaceTwoNotes(const BLOCK&, const int*, METER) {
    return 0;
}
int CNoteClusterArray::PlaceThreeNotes(const BLOCK&, const int*, int nDivisionCost, METER) {
    return nDivisionCost;
}
int CNoteClusterArray::PlaceFourNotes(const BLOCK&, const int*, int nDivisionCost, METER) {
    return nDivisionCost;
}

} // namespace QV
