// The note symbol of a duration fitted into a dialog's rectangle, drawn on the recording
// back end; and the staves of an arrangement in a combo box.
#include "MidiSetupFixture.h"

#include "app/midisetup/NoteValuePreview.h"
#include "app/shell/documents/DeviceTestSong.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <QComboBox>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Drawn(int nTicks, const RECT& area) {
    auto* pDevice = new CRecordingDevice(96, 96, 200, 200);
    CDC dc(pDevice);
    CNoteValuePreview(area).Draw(&dc, nTicks);
    return pDevice->Text();
}

TEST(NoteValuePreviewTest, DurationsDrawTheirSymbolsAndOtherLengthsNothing) {
    const RECT area{10, 10, 42, 58};
    const std::string quarter = Drawn(480, area);
    const std::string dotted = Drawn(720, area);
    const std::string triplet = Drawn(160, area);
    EXPECT_FALSE(quarter.empty());
    EXPECT_NE(quarter, dotted);
    EXPECT_NE(quarter, triplet);
    EXPECT_EQ(Drawn(7, area), "");
    EXPECT_EQ(Drawn(480, RECT{0, 0, 0, 0}), ""); // nothing fits
    // Larger rectangles draw larger: the zoom follows the smaller fit.
    auto* pDevice = new CRecordingDevice(96, 96, 200, 200);
    CDC dc(pDevice);
    EXPECT_LT(CNoteValuePreview(area).FitZoom(&dc),
              CNoteValuePreview(RECT{0, 0, 64, 96}).FitZoom(&dc));

    // A picture to look at: the three symbols side by side.
    MidiSetupTestApp();
    QImage image(150, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CDC painter(new CPainterDevice(&image, 96, 96));
        CNoteValuePreview(RECT{5, 5, 45, 55}).Draw(&painter, 480);
        CNoteValuePreview(RECT{55, 5, 95, 55}).Draw(&painter, 720);
        CNoteValuePreview(RECT{105, 5, 145, 55}).Draw(&painter, 160);
    }
    image.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/note-values.png"));
}

TEST(NoteValuePreviewTest, TheStaffComboListsTheTracksButTheConductorsAndSelectsOne) {
    MidiSetupTestApp();
    std::unique_ptr<QV::CSong> song(CreateDeviceTestSong(nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(song, nullptr);
    POSITION pos = nullptr;
    QV::CTrack* pTrack = song->GetFirstTrackPosition(pos, true);
    ASSERT_NE(pTrack, nullptr);
    QComboBox combo;
    combo.addItem(QStringLiteral("kept"));
    FillStaffCombo(&combo, song->GetStaffArrangement(), pTrack);
    ASSERT_EQ(combo.count(), 2); // not emptied first; the conductor has no entry
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.itemData(1).value<void*>(), pTrack);
    QComboBox none;
    FillStaffCombo(&none, song->GetStaffArrangement(), nullptr);
    EXPECT_EQ(none.currentIndex(), -1);
}

} // namespace
