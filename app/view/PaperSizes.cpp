/*
 * Translates between the paper codes stored in scores and Qt page sizes through one table, built
 * on first use and then shared by reference. Both directions search it from the front, so a code
 * or page size should appear in it once. The two lookups fail differently: an unmatched code gives
 * Letter, an unmatched size gives 0.
 */
#include "app/view/PaperSizes.h"

#include <algorithm>

namespace QV {

const std::vector<CPaperSizeEntry>& PaperSizeTable() {
    static const std::vector<CPaperSizeEntry> table{
        {1, QPageSize::Letter},
        {3, QPageSize::Tabloid},
        {4, QPageSize::Ledger},
        {5, QPageSize::Legal},
        {6, QPageSize::Statement},
        {7, QPageSize::ExecutiveStandard},
        {8, QPageSize::A3},
        {9, QPageSize::A4},
        {11, QPageSize::A5},
        {12, QPageSize::JisB4},
        {13, QPageSize::JisB5},
        {15, QPageSize::Quarto},
        {16, QPageSize::Imperial10x14},
        {18, QPageSize::Note},
        {19, QPageSize::Envelope9},
        {20, QPageSize::Envelope10},
        {21, QPageSize::Envelope11},
        {22, QPageSize::Envelope12},
        {23, QPageSize::Envelope14},
        {27, QPageSize::EnvelopeDL},
        {28, QPageSize::EnvelopeC5},
        {29, QPageSize::EnvelopeC3},
        {30, QPageSize::EnvelopeC4},
        {31, QPageSize::EnvelopeC6},
        {32, QPageSize::EnvelopeC65},
        {33, QPageSize::EnvelopeB4},
        {34, QPageSize::EnvelopeB5},
        {35, QPageSize::EnvelopeB6},
        {36, QPageSize::EnvelopeItalian},
        {37, QPageSize::EnvelopeMonarch},
        {38, QPageSize::EnvelopePersonal},
        {39, QPageSize::FanFoldUS},
        {40, QPageSize::FanFoldGerman},
        {41, QPageSize::FanFoldGermanLegal},
        {42, QPageSize::B4},
        {66, QPageSize::A2},
        {70, QPageSize::A6},
    };
    return table;
}

QPageSize PageSizeForPaperCode(int nCode) {
    const auto& table = PaperSizeTable();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [nCode](const CPaperSizeEntry& e) { return e.nCode == nCode; });
    return QPageSize(it != table.end() ? it->id : QPageSize::Letter);
}

int PaperCodeForPageSize(const QPageSize& size) {
    // An invalid size is treated as Custom, which has no row in the table, so it ends at the
    // return of 0.
    const QPageSize::PageSizeId id = size.isValid() ? size.id() : QPageSize::Custom;
    for (const CPaperSizeEntry& e : PaperSizeTable())
        if (e.id == id)
            return e.nCode;
    return 0;
}

// Going to a page size and back keeps a table code and replaces any other: 9 gives A4 and then 9,
// while 10 has no row, gives Letter and then 1.
int KnownPaperCode(int nCode) {
    return PaperCodeForPageSize(PageSizeForPaperCode(nCode));
}

} // namespace QV
