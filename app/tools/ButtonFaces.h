// The faces of the palette buttons, drawn when a palette is shown: a symbol of the music
// font (note values, rests, dots, clefs, accidentals, articulations, ornaments, dynamics,
// barlines, pedal marks), a small drawing (hairpins, ties, lines, graphs, the navigation
// arrows) or a short word.
#pragma once

#include "platform/core/Types.h"

#include <QIcon>
#include <QString>

class QColor;

// The button's short text: the word its face shows, or what its symbol stands for.
QString GetButtonFaceText(UINT nCommand);
// Whether the face is drawn (a symbol or a drawing) rather than a word.
bool HasDrawnButtonFace(UINT nCommand);
// The drawn face in the colour, nSize pixels square; a null icon for a word face.
QIcon MakeButtonFaceIcon(UINT nCommand, const QColor& color, int nSize);
