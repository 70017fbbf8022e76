/*
 * Builds a process-wide table of integer weights for chord templates and answers lookups in it; a
 * small string helper for brackets sits beside it. GetChordTemplateWeight first runs
 * InitChordTemplateWeights, which walks the families, extensions and variants once and has
 * FillChordTemplateWeights store the twelve weights of each combination. A weight starts from the
 * triad, is then reduced or replaced according to the extension, and for variant 3 is turned into
 * a penalty as the last step.
 */
#include "engine/notation/elements/ChordTemplates.h"

#include <mutex>

namespace QV {

namespace {

constexpr int kTableSize =
    kChordTemplateFamilies * kChordTemplateExtensions * kChordTemplateVariants * 12;

int g_weights[kTableSize] = {};
std::once_flag g_filled;
int g_nFillCount = 0;

// The pitch class varies fastest, then variant, extension and family, so a template's twelve
// weights lie side by side: f 1, e 2, v 3, p 4 gives ((11 + 2) * 4 + 3) * 12 + 4 = 664.
int Index(int f, int e, int v, int p) {
    return ((f * kChordTemplateExtensions + e) * kChordTemplateVariants + v) * 12 + p;
}

// The weight of a pitch class of the triad, before the extension.
int BaseWeight(int f, int v, int p) {
    if (p == 0) {
        return v == 0 ? 224 : 192;
    }
    switch (f) {
    case 0: return p == 4 ? 160 : p == 7 ? 144 : 0;
    case 1: return p == 3 ? 160 : p == 7 ? 144 : 0;
    case 2: return p == 3 || p == 6 ? 152 : 0;
    case 3: return p == 4 || p == 8 ? 152 : 0;
    default: return 0;
    }
}

// b - k where b is at least 1; b itself otherwise.
int Less(int b, int k) {
    // A pitch class outside the triad has weight 0 and must keep it; a plain subtraction would
    // make it negative, such as -8.
    return b >= 1 ? b - k : b;
}

} // namespace

// Writes into the table without a range check or the once flag, so f, e and v must already lie
// within the table's limits.
void FillChordTemplateWeights(int f, int e, int v) {
    // The divisor of each extension's penalties.
    static constexpr int kDivisor[kChordTemplateExtensions] = {3, 4, 4, 4, 4, 5, 5, 5, 4, 5, 6};
    for (int p = 0; p < 12; ++p) {
        const int b = BaseWeight(f, v, p);
        int r = b;
        bool bFixed = false;
        // For values that are final as given: the penalty step below skips them, so -64 is stored
        // as it is.
        auto fixed = [&](int value) {
            r = value;
            bFixed = true;
        };
        switch (e) {
        case 0: break;
        case 1: r = p == 10 ? 120 : Less(b, 8); break;
        // No triad contains 9, so with variant 0 it goes through Less(0, 8) and stays 0.
        case 2: r = p == 9 && v != 0 ? 120 : Less(b, 8); break;
        case 3:
            if (p == 11) {
                if (v == 3) {
                    fixed(-64);
                } else {
                    r = 120;
                }
            } else {
                r = Less(b, 8);
            }
            break;
        case 4:
            if (p == 2) {
                if (v == 3) {
                    fixed(-64);
                } else {
                    r = v == 1 ? 120 : 56;
                }
            } else {
                r = Less(b, 8);
            }
            break;
        case 5:
        case 6:
            if (p == (e == 5 ? 10 : 11)) {
                r = 115;
            } else if (p == 2) {
                r = v == 1 ? 115 : 51;
            } else {
                r = Less(b, 13);
            }
            break;
        case 7:
            if (p == 10) {
                r = 128 - 13;
            } else if (f == 0 && p == 3) {
                // In families 1 and 2 pitch class 3 belongs to the triad and keeps its reduced
                // base weight, hence the test for family 0.
                if (v == 3) {
                    fixed(-64);
                } else {
                    r = v == 1 ? 115 : Less(b, 13);
                }
            } else {
                r = Less(b, 13);
            }
            break;
        case 8: r = p == 5 && v != 0 ? 120 : Less(b, 8); break;
        case 9:
            if (p == 10) {
                r = 115;
            } else if (p == 5) {
                if (v == 3) {
                    fixed(-64);
                } else {
                    r = v == 1 || v == 2 ? 115 : Less(b, 13);
                }
            } else {
                r = Less(b, 13);
            }
            break;
        case 10:
            if (p == 10) {
                r = 112;
            } else if (p == 2) {
                r = 48;
            } else if (p == 9) {
                if (v == 3) {
                    fixed(-64);
                } else {
                    r = v == 1 ? 112 : 48;
                }
            } else {
                r = Less(b, 16);
            }
            break;
        default: break;
        }
        // Penalties: a third of the weight for the triad's pitch classes and the tritone, the
        // extension's share for the others.
        if (!bFixed && v == 3 && r >= 1) {
            const bool bThird = p == 0 || p == 3 || p == 4 || p == 6 || p == 7;
            r = -(r / (bThird ? 3 : kDivisor[e]));
        }
        g_weights[Index(f, e, v, p)] = r;
    }
}

void InitChordTemplateWeights() {
    // Concurrent callers wait here until the running fill is done, so they do not go on to read a
    // half-filled table.
    std::call_once(g_filled, [] {
        for (int f = 0; f < kChordTemplateFamilies; ++f) {
            for (int e = 0; e < kChordTemplateExtensions; ++e) {
                for (int v = 0; v < kChordTemplateVariants; ++v) {
                    FillChordTemplateWeights(f, e, v);
                }
            }
        }
        ++g_nFillCount;
    });
}

int GetChordTemplateWeight(int f, int e, int v, int p) {
    InitChordTemplateWeights();
    // Out-of-range arguments give 0, which a caller cannot tell from a real weight of 0.
    if (f < 0 || f >= kChordTemplateFamilies || e < 0 || e >= kChordTemplateExtensions || v < 0 ||
        v >= kChordTemplateVariants || p < 0 || p >= 12) {
        return 0;
    }
    return g_weights[Index(f, e, v, p)];
}

int GetChordTemplateFillCount() {
    return g_nFillCount;
}

void ReplaceBracketsWithParentheses(std::string& text) {
    const std::size_t open = text.find('[');
    if (open != std::string::npos) {
        text[open] = '(';
    }
    // Searched from the start of the text, independently of the '[': "[a][b]" becomes "(a)[b]",
    // and "]x[" becomes ")x(".
    const std::size_t close = text.find(']');
    if (close != std::string::npos) {
        text[close] = ')';
    }
}

} // namespace QV
