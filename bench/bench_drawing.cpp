// Glyph and text drawing through the drawing context on the QPainter back end, against the
// same output made with direct QPainter calls (a glyph run of the music font, drawText of
// a text font), in one run, on a 1000 by 1000 image.
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cstdlib>
#include <memory>

namespace {

// Creates the application on the first call and returns the same one afterwards. Qt keeps
// references to argc and argv, so they are static too.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_drawing";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = [] {
        // Set before the constructor, which reads it; the 0 keeps a platform that is already
        // chosen.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    return *app;
}

// Creating a canvas also makes sure the application exists before a benchmark uses fonts.
struct Canvas {
    Canvas() : image(1000, 1000, QImage::Format_RGB32) {
        App();
        // A new QImage has uninitialised pixels.
        image.fill(Qt::white);
    }
    QImage image;
};

// One filled note head per call, walking over the image.
void ContextNoteHead(benchmark::State& state, BYTE glyph) {
    Canvas c;
    CDC dc(new CPainterDevice(&c.image, 96, 96));
    QV::CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
    int i = 0;
    for (auto _ : state) {
        // Ninety glyphs to a row, 10 apart: i = 95 gives x 70 in row 1. After 50 rows the walk
        // starts over.
        ctx.DrawGlyphAt(20 + (i % 90) * 10, (i / 90) % 50, glyph, nullptr);
        ++i;
    }
    // Replaces the font left selected by the drawing while ctx and dc both still exist.
    dc.SelectStockObject(DEFAULT_GUI_FONT);
}

// The font, glyph index and run are prepared once, so the loop times only the drawing.
void DirectNoteHead(benchmark::State& state, BYTE glyph) {
    Canvas c;
    QRawFont font(QString::fromUtf8(QUILLORA_RES_DIR "/Sonorix.ttf"), 16, QFont::PreferNoHinting);
    // The glyph code is looked up in the private use area: 'G' (0x47) becomes U+F047.
    const QList<quint32> ids = font.glyphIndexesForString(QString(QChar(0xF000 + glyph)));
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(ids);
    // The run's one glyph sits at the origin, so the point given to drawGlyphRun alone places it.
    run.setPositions({QPointF(0, 0)});
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    int i = 0;
    for (auto _ : state) {
        p.drawGlyphRun(QPointF(20 + (i % 90) * 10, 5 * ((i / 90) % 50)), run);
        ++i;
    }
}

void BM_ContextNoteHead(benchmark::State& s) { ContextNoteHead(s, 'G'); }
void BM_DirectNoteHead(benchmark::State& s) { DirectNoteHead(s, 'G'); }
// The clef pair reuses the note head functions; only the glyph code differs.
void BM_ContextTrebleClef(benchmark::State& s) { ContextNoteHead(s, 'a'); }
void BM_DirectTrebleClef(benchmark::State& s) { DirectNoteHead(s, 'a'); }

constexpr const char* kText = "Allegro moderato";

void BM_ContextTextLine(benchmark::State& state) {
    Canvas c;
    CDC dc(new CPainterDevice(&c.image, 96, 96));
    QV::CDurevaDC ctx(&dc, 90, 64, 0, 0, FALSE, FALSE);
    const QV::CFontDescription times(nullptr, 20, "Times New Roman", 90, 500, FALSE);
    // The font is looked up once, outside the timed loop.
    const int font = QV::CGlobalFontArray::Instance().FindOrAdd(times, times, TRUE);
    int i = 0;
    for (auto _ : state) {
        // Seven texts to a row, 130 apart, rows 16 apart: i = 8 lands at 150, 36. It wraps after
        // 60 rows, with y at most 964.
        ctx.DrawTextLine(kText, 20 + (i % 7) * 130, 20 + ((i / 7) % 60) * 16, font, 90, 64, 0);
        ++i;
    }
    dc.SelectStockObject(DEFAULT_GUI_FONT);
}

void BM_DirectDrawText(benchmark::State& state) {
    Canvas c;
    QPainter p(&c.image);
    QFont font("Liberation Serif");
    font.setPixelSize(12);
    font.setKerning(false);
    p.setFont(font);
    int i = 0;
    for (auto _ : state) {
        // The QString is built from kText on every pass, so that conversion is part of the
        // measured time.
        p.drawText(QPointF(20 + (i % 7) * 130, 20 + ((i / 7) % 60) * 16), QString(kText));
        ++i;
    }
}

BENCHMARK(BM_ContextNoteHead);
BENCHMARK(BM_DirectNoteHead);
BENCHMARK(BM_ContextTrebleClef);
BENCHMARK(BM_DirectTrebleClef);
BENCHMARK(BM_ContextTextLine);
BENCHMARK(BM_DirectDrawText);

} // namespace
