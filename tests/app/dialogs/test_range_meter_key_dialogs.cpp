// The range dialogs, the meter editor and the key signature dialog, offscreen: what they
// show, what they refuse with which message, and what they hand back after OK.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/KeySigDlg.h"
#include "app/dialogs/MeterDlg.h"
#include "app/dialogs/RangeDlg.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using QV::CLocation;
using QV::CTrack;
using QV::METER;

// The song fixture (conductor and "Flute", four measures of 4/4) with "Oboe" below it and
// a hidden "Horn"; the checks' messages are collected instead of shown.
class DialogFixture : public QV::test::SongFixture {
public:
    DialogFixture() {
        AppTestEnv::Get();
        oboe = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        oboe->SetName(nullptr, "Oboe");
        horn = song->GetTrackList()->AddTrack(nullptr, true, oboe, false);
        horn->SetName(nullptr, "Horn");
        song->SyncStaffArrangements(nullptr);
        song->GetStaffArrangement()->FindStaffOfTrack(horn)->SetHidden(nullptr, true);
        CDialog::s_warningHook = [this](const std::string& text) {
            messages.push_back(text);
            return answer;
        };
    }
    ~DialogFixture() override { CDialog::s_warningHook = nullptr; }

    static void SetText(CDialog& dialog, int nId, const char* text) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId));
        ASSERT_NE(edit, nullptr) << nId;
        edit->setText(QString::fromUtf8(text));
    }
    static QString Text(CDialog& dialog, int nId) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId));
        return edit != nullptr ? edit->text() : QStringLiteral("?");
    }
    static QStringList Items(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    std::string Last() const { return messages.empty() ? std::string() : messages.back(); }

    CTrack* oboe = nullptr;
    CTrack* horn = nullptr;
    std::vector<std::string> messages;
    int answer = IDOK;
};

using RangeDialogTest = DialogFixture;
using MeterDialogTest = DialogFixture;
using KeyDialogTest = DialogFixture;

TEST_F(RangeDialogTest, TheRangeIsShownCheckedAndItsStavesOrdered) {
    CNoteFilterDlg dialog(song.get(), track, oboe, CLocation(1, 480), CLocation(2, 0), 0);
    dialog.show();
    // Measure numbers from the song's first measure number, beats from 1, ticks in the beat.
    EXPECT_EQ(Text(dialog, CRangeDlg::IDC_FROM_MEASURE), "2");
    EXPECT_EQ(Text(dialog, CRangeDlg::IDC_FROM_BEAT), "2");
    EXPECT_EQ(Text(dialog, CRangeDlg::IDC_FROM_TICK), "0");
    EXPECT_EQ(Text(dialog, CRangeDlg::IDC_TO_MEASURE), "3");
    // Neither the conductor nor a hidden staff is offered.
    EXPECT_EQ(Items(dialog.FromStaffCombo()), QStringList({"Flute", "Oboe"}));
    EXPECT_EQ(Items(dialog.ToStaffCombo()), QStringList({"Flute", "Oboe"}));
    EXPECT_EQ(dialog.FromStaffCombo()->currentText(), "Flute");

    // A "to" staff above the "from" staff: the two come back swapped. Equal locations pass.
    dialog.FromStaffCombo()->setCurrentIndex(1);
    dialog.ToStaffCombo()->setCurrentIndex(0);
    SetText(dialog, CRangeDlg::IDC_TO_MEASURE, "2");
    SetText(dialog, CRangeDlg::IDC_TO_BEAT, "2");
    SetText(dialog, CRangeDlg::IDC_TO_TICK, "0");
    ASSERT_TRUE(dialog.ValidateRange()) << Last();
    EXPECT_EQ(dialog.m_pFromStaff, track);
    EXPECT_EQ(dialog.m_pToStaff, oboe);
    EXPECT_EQ(dialog.m_fromLocation, dialog.m_toLocation);

    // Refusals, each with its message and the dialog left open.
    const struct {
        int nId;
        const char* text;
        const char* message;
    } refusals[] = {
        {CRangeDlg::IDC_FROM_BEAT, "0",
         "Beat numbers start at 1, and therefore must be greater than or equal to 1."},
        {CRangeDlg::IDC_TO_BEAT, "0",
         "Beat numbers start at 1, and therefore must be greater than or equal to 1."},
        {CRangeDlg::IDC_TO_MEASURE, "1", "'From' location must be less than 'to' location."},
        {CRangeDlg::IDC_FROM_TICK, "x", "Please enter an integer."},
    };
    for (const auto& r : refusals) {
        const QString before = Text(dialog, r.nId);
        SetText(dialog, r.nId, r.text);
        messages.clear();
        dialog.accept();
        EXPECT_EQ(Last(), r.message) << r.nId;
        EXPECT_TRUE(dialog.isVisible()) << r.nId;
        SetText(dialog, r.nId, before.toUtf8().constData());
    }
    dialog.FromStaffCombo()->setCurrentIndex(-1);
    messages.clear();
    EXPECT_FALSE(dialog.ValidateRange());
    EXPECT_EQ(Last(), "Please select a staff.");
    dialog.FromStaffCombo()->setCurrentIndex(0);
    dialog.ToStaffCombo()->setCurrentIndex(-1);
    EXPECT_FALSE(dialog.ValidateRange());
    EXPECT_EQ(Last(), "Please select a 'to' staff.");
    dialog.ToStaffCombo()->setCurrentIndex(1);

    // A beat past the end of its measure is clamped, not refused; OK gives the mark code.
    SetText(dialog, CRangeDlg::IDC_TO_MEASURE, "3");
    SetText(dialog, CRangeDlg::IDC_TO_BEAT, "9");
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CNoteFilterDlg::IDC_MARK + 1))->setChecked(true);
    messages.clear();
    dialog.accept();
    EXPECT_TRUE(messages.empty()) << Last();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_LE(dialog.m_toLocation, CLocation(3, 0));
    EXPECT_GT(dialog.m_toLocation, CLocation(2, 0));
    EXPECT_EQ(dialog.m_nMarkCode, 2) << "Tenuto";
}

TEST_F(RangeDialogTest, PanVolumeClefAndControllerValues) {
    // Pan: 127 shows as Right 64 and OK keeps it; a Right 0 ending is the centre, 63.
    {
        CPanDlg pan(song.get(), track, CLocation(0), CLocation(1), 127);
        pan.show();
        EXPECT_EQ(Text(pan, CPanDlg::IDC_INITIAL_MAGNITUDE), "64");
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(pan.GetDlgItem(CPanDlg::IDC_INITIAL_SIDE + 1))
                        ->isChecked());
        qobject_cast<QAbstractButton*>(pan.GetDlgItem(CPanDlg::IDC_ENDING_SIDE + 1))->setChecked(true);
        SetText(pan, CPanDlg::IDC_ENDING_MAGNITUDE, "0");
        pan.accept();
        EXPECT_EQ(pan.result(), QDialog::Accepted) << Last();
        EXPECT_EQ(pan.m_nInitialPan, 127);
        EXPECT_EQ(pan.m_nEndingPan, 63);
    }
    {
        CPanDlg pan(song.get(), track, CLocation(0), CLocation(1), 63);
        pan.show();
        EXPECT_EQ(Text(pan, CPanDlg::IDC_INITIAL_MAGNITUDE), "0");
        SetText(pan, CPanDlg::IDC_INITIAL_MAGNITUDE, "64"); // Left 64 does not exist
        pan.accept();
        EXPECT_EQ(Last(), "Please enter an integer between 0 and 63.");
        EXPECT_TRUE(pan.isVisible());
    }
    // Volume: a volume of 0 in effect is offered as 1, so OK accepts it.
    {
        CVolumeDlg volume(song.get(), track, CLocation(0), CLocation(1), 0);
        volume.show();
        EXPECT_EQ(Text(volume, CVolumeDlg::IDC_INITIAL), "1");
        messages.clear();
        volume.accept();
        EXPECT_TRUE(messages.empty()) << Last();
        EXPECT_EQ(volume.m_nInitialVolume, 1);
        // Typing an ending volume chooses "different".
        CVolumeDlg second(song.get(), track, CLocation(0), CLocation(1), 90);
        second.show();
        auto* ending = qobject_cast<QLineEdit*>(second.GetDlgItem(CVolumeDlg::IDC_ENDING));
        ending->selectAll();
        ending->insert("40"); // as typed: textEdited
        second.accept();
        EXPECT_EQ(second.m_nSameOrDifferent, 1);
        EXPECT_EQ(second.m_nEndingVolume, 40);
    }
    // Clef: the treble clef of a track measure that does not exist; the spin wraps both ways.
    {
        CSetClefInRangeDlg clef(song.get(), track, CLocation(0), CLocation(1));
        clef.show();
        EXPECT_EQ(clef.m_nClef, QV::CLEF_TREBLE);
        EXPECT_EQ(clef.GetDlgItem(CRangeDlg::IDC_FROM_BEAT), nullptr) << "measures only";
        EXPECT_EQ(clef.ToStaffCombo(), nullptr);
        clef.m_nSpinPosition = 0;
        clef.Spin()->stepBy(-1);
        EXPECT_EQ(clef.m_nSpinPosition, 7);
        EXPECT_EQ(clef.m_nClef, QV::CLEF_PERCUSSION);
        EXPECT_EQ(clef.Spin()->value(), 7);
        clef.Spin()->stepBy(1);
        EXPECT_EQ(clef.m_nSpinPosition, 0);
        EXPECT_EQ(clef.m_nClef, QV::CLEF_PERCUSSION);
        clef.Spin()->stepBy(1);
        EXPECT_EQ(clef.m_nClef, QV::CLEF_TREBLE_8VB);
        // The preview draws on white.
        const QImage picture = clef.Preview()->Render();
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_GT(dark, 50) << "the staff and the clef are drawn";
        EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
    }
    // A controller value: the title and ranges of its display kind.
    {
        CGenericControllerValueDlg value(song.get(), track, CLocation(0), CLocation(1), 7);
        value.show();
        EXPECT_TRUE(value.windowTitle().startsWith("Set ")) << value.windowTitle().toStdString();
        EXPECT_TRUE(value.windowTitle().endsWith(" in Region"));
        SetText(value, CGenericControllerValueDlg::IDC_INITIAL, "128");
        value.accept();
        if (value.m_nDisplayKind == 0 || value.m_nDisplayKind == 1 || value.m_nDisplayKind == 8) {
            EXPECT_EQ(Last(), "Please enter an integer between 0 and 127.");
        }
    }
}

TEST_F(MeterDialogTest, PresetsOtherMetersAndBeamGroups) {
    METER common = METER::FromGroups(4, 0, 0, 0, 4);
    common.m_bShowAsSymbol = 1;
    {
        CMeterDlg dialog(common, common.GetBeamGrouping());
        dialog.show();
        EXPECT_EQ(dialog.MeterChoices()->checkedId(), 3) << "common time";
    }
    const METER threeTwo("3+2", 8, false);
    CMeterDlg dialog(0, 1, song.get(), threeTwo, threeTwo.GetBeamGrouping());
    dialog.show();
    EXPECT_EQ(dialog.MeterChoices()->checkedId(), 7);
    EXPECT_EQ(dialog.NumeratorEdit()->text(), "3+2");
    EXPECT_EQ(dialog.DenominatorCombo()->currentText(), "8");
    EXPECT_EQ(Text(dialog, CMeterDlg::IDC_FROM_MEASURE), "1");

    // Typing a numerator chooses "Other" and resets the beams to the new meter's grouping.
    dialog.MeterChoices()->button(0)->click();
    EXPECT_EQ(dialog.m_meter, METER::FromGroups(4, 0, 0, 0, 4));
    dialog.NumeratorEdit()->selectAll();
    dialog.NumeratorEdit()->insert("2+2+3");
    EXPECT_EQ(dialog.MeterChoices()->checkedId(), 7);
    EXPECT_EQ(dialog.m_meter, METER("2+2+3", 8, false));
    EXPECT_EQ(dialog.BeamGroupsEdit()->text().toStdString(),
              dialog.m_meter.GetBeamGrouping().FormatNumerator());

    // Refused numerators keep the dialog open with the numerator message.
    for (const char* bad : {"1+2+3+4+5", "3+x", "0"}) {
        dialog.NumeratorEdit()->selectAll();
        dialog.NumeratorEdit()->insert(bad);
        messages.clear();
        dialog.accept();
        EXPECT_EQ(Last(), "Numerator must be one to four digits separated by plus signs (+), "
                          "such as '4' or '3+2'.")
            << bad;
        EXPECT_TRUE(dialog.isVisible()) << bad;
        EXPECT_EQ(dialog.NumeratorEdit()->text(), bad) << "the typed text stays";
    }
    // 3+2 over 8 with beams of another length: a meter of two groups takes its own groups.
    dialog.NumeratorEdit()->selectAll();
    dialog.NumeratorEdit()->insert("3+2");
    dialog.BeamGroupsEdit()->setText("2+2+2+2");
    SetText(dialog, CMeterDlg::IDC_TO_MEASURE, "99");
    messages.clear();
    dialog.accept();
    EXPECT_TRUE(messages.empty()) << Last();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_beamGrouping, METER("3+2", 8, false));
    EXPECT_EQ(dialog.m_nFromMeasure, 0);
    EXPECT_EQ(dialog.m_nToMeasure, 3) << "lowered to the song's last measure";

    // A one-group meter whose beams do not fill the measure; beams that do not parse.
    CMeterDlg single(METER::FromGroups(3, 0, 0, 0, 4), METER::FromGroups(3, 0, 0, 0, 4));
    single.show();
    single.BeamGroupsEdit()->setText("2+2");
    single.accept();
    EXPECT_EQ(Last(), "The total duration of the note beaming must be equal to exactly the length "
                      "of a measure for the meter you have selected.");
    single.BeamGroupsEdit()->setText("2+");
    single.accept();
    EXPECT_EQ(Last(), "Invalid beam grouping");
    EXPECT_TRUE(single.isVisible());

    // The pictures are drawn.
    const QImage picture = dialog.Picture(2)->Render();
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 20);
}

// The ink of a picture: its bounding box (empty when nothing is drawn).
QRect InkBox(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The preset pictures are all drawn at the zoom that fits a 4/4 into the first picture,
// centred across and at the top; the beam unit is drawn as its note; the upbeat flag is the
// "from" measure's.
TEST_F(MeterDialogTest, ThePicturesFitAFourFourAndTheUnitIsItsNote) {
    song->GetConductor()->SetMeasureGroupingOption(nullptr, 1, 1);
    const METER fourFour = METER::FromGroups(4, 0, 0, 0, 4);
    for (int nFrom : {0, 1}) {
        CMeterDlg dialog(nFrom, nFrom, song.get(), fourFour, fourFour.GetBeamGrouping());
        dialog.show();
        EXPECT_EQ(dialog.m_bUpbeat, nFrom == 1 ? TRUE : FALSE) << nFrom;
        auto* upbeat = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CMeterDlg::IDC_UPBEAT));
        ASSERT_NE(upbeat, nullptr);
        EXPECT_EQ(upbeat->isChecked(), nFrom == 1) << nFrom;
    }
    CMeterDlg dialog(0, 0, song.get(), fourFour, fourFour.GetBeamGrouping());
    dialog.show();
    // The 4/4 fills the first picture in one direction and starts at its top.
    const QImage first = dialog.Picture(0)->Render();
    const QRect ink = InkBox(first);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.top(), 2);
    EXPECT_TRUE(ink.width() >= first.width() - 6 || ink.height() >= first.height() - 6)
        << ink.width() << "x" << ink.height();
    for (int i = 0; i < 7; ++i) {
        const QImage picture = dialog.Picture(i)->Render();
        const QRect box = InkBox(picture);
        ASSERT_FALSE(box.isEmpty()) << i;
        EXPECT_LE(std::abs(box.left() - (picture.width() - 1 - box.right())), 3) << "centred " << i;
        EXPECT_LE(box.top(), 3) << i;
    }
    // A quarter for groups of quarters, an eighth (with its flag) for eighths.
    auto inkCount = [](const QImage& picture) {
        int nDark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                nDark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        return nDark;
    };
    dialog.MeterChoices()->button(5)->click(); // 6/8, grouped in eighths
    EXPECT_EQ(dialog.m_beamGrouping.m_denominator, 8);
    const int nEighth = inkCount(dialog.UnitPicture()->Render());
    dialog.m_beamGrouping = METER::FromGroups(2, 2, 0, 0, 4);
    const int nQuarter = inkCount(dialog.UnitPicture()->Render());
    EXPECT_GT(nQuarter, 20);
    EXPECT_GT(nEighth, nQuarter + 5) << "the flag";
    dialog.m_beamGrouping = METER::FromGroups(3, 3, 0, 0, 8);
    EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/meter_dialog.png"))));
}

TEST_F(MeterDialogTest, InsertingMeasuresAsksRefusesAndPlaces) {
    conductor->AppendMeasures(nullptr, 16, nullptr); // 20 measures, numbered 1 to 20
    CInsertMeasureDlg dialog(song.get());
    dialog.m_nWhere = 1;
    dialog.m_nInsertAt = 21;
    const METER threeTwo("3+2", 8, false);
    dialog.SetMeter(threeTwo);
    dialog.SetBeamGrouping(METER::FromGroups(2, 2, 2, 2, 8));
    dialog.show();
    dialog.accept();
    EXPECT_EQ(Last(), "The number of beats in the beam pattern does not add up to the number of "
                      "beats of the meter.");
    dialog.BeamGroupsEdit()->setText("3+2");
    messages.clear();
    dialog.accept();
    EXPECT_TRUE(messages.empty()) << Last();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nInsertAt, 20) << "one past the end: appended";

    CInsertMeasureDlg second(song.get());
    second.m_nWhere = 1;
    second.m_nInsertAt = 22;
    second.show();
    second.accept();
    EXPECT_EQ(Last(), "The new measure(s) must be inserted somewhere before one measure past (21) "
                      "the end of the song.");
    SetText(second, CInsertMeasureDlg::IDC_COUNT, "1001");
    second.accept();
    EXPECT_EQ(Last(), "Please enter an integer between 1 and 1000.");
    // 150 measures: asked once; No keeps the dialog open, Yes goes on, and the same count is
    // not asked about again.
    SetText(second, CInsertMeasureDlg::IDC_INSERT_AT, "5");
    SetText(second, CInsertMeasureDlg::IDC_COUNT, "150");
    answer = IDNO;
    messages.clear();
    second.accept();
    EXPECT_EQ(messages, std::vector<std::string>{"Do you really wish to add or insert 150 measures?"});
    EXPECT_TRUE(second.isVisible());
    answer = IDYES;
    second.accept();
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_EQ(second.m_nInsertAt, 4);
    EXPECT_EQ(second.m_nCount, 150);
    messages.clear();
    second.show();
    second.accept();
    EXPECT_TRUE(messages.empty()) << "asked once";

    // A song numbered from 5 names its first measure and one past its last.
    song->SetFirstMeasureNumber(5);
    CInsertMeasureDlg third(song.get());
    third.m_nWhere = 1;
    third.m_nInsertAt = 4;
    third.show();
    third.accept();
    EXPECT_EQ(Last(), "The new measure(s) must be inserted somewhere between the first measure (5) "
                      "of the song, and one measure past (25) the end of the song.");
}

TEST_F(KeyDialogTest, RelativeKeysSpinWrapAndMeasureNumbers) {
    song->SetFirstMeasureNumber(0);
    CKeySigDialog dialog(3, QV::ACC_FLAT, song.get(), song->GetFontManager(), nullptr, true, false,
                         0, 1);
    dialog.show();
    CKeyPicker& picker = dialog.Picker();
    EXPECT_EQ(picker.Major()->count(), 15);
    EXPECT_EQ(picker.Major()->currentText().toStdString(), "E\u266D Major");
    EXPECT_EQ(picker.Minor()->currentText(), "C Minor");
    EXPECT_EQ(picker.Spin()->value(), -3);
    // Measure numbers from the song's first measure number (here 0).
    EXPECT_EQ(Text(dialog, CKeySigDialog::IDC_FIRST_MEASURE), "0");
    EXPECT_EQ(Text(dialog, CKeySigDialog::IDC_LAST_MEASURE), "1");
    EXPECT_FALSE(dialog.StaffChoice()->button(1)->isEnabled()) << "no selected staff";

    // A minor: C major; the spin past 7 sharps gives 7 flats and C flat major.
    picker.Minor()->setCurrentIndex(0);
    emit picker.Minor()->activated(0);
    EXPECT_EQ(picker.Major()->currentText(), "C Major");
    EXPECT_EQ(dialog.m_key, QV::KEYSIG(0, QV::ACC_NONE));
    picker.Spin()->setValue(7);
    picker.Spin()->stepBy(1);
    EXPECT_EQ(picker.Spin()->value(), -7);
    EXPECT_EQ(picker.Major()->currentText().toStdString(), "C\u266D Major");
    picker.Spin()->stepBy(-1);
    EXPECT_EQ(picker.Spin()->value(), 7);
    EXPECT_EQ(picker.Major()->currentText().toStdString(), "C\u266F Major");

    // Measures: 3 to 2 refused; a number outside the song refused by the range prompt;
    // 3 to 3 accepted, as indices after OK.
    SetText(dialog, CKeySigDialog::IDC_FIRST_MEASURE, "3");
    SetText(dialog, CKeySigDialog::IDC_LAST_MEASURE, "2");
    dialog.accept();
    EXPECT_EQ(Last(), "Last measure must be greater than first measure.");
    SetText(dialog, CKeySigDialog::IDC_LAST_MEASURE, "4");
    dialog.accept();
    EXPECT_EQ(Last(), "Please enter an integer between 0 and 3.");
    SetText(dialog, CKeySigDialog::IDC_LAST_MEASURE, "3");
    messages.clear();
    dialog.accept();
    EXPECT_TRUE(messages.empty()) << Last();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nFirstMeasure, 3);
    EXPECT_EQ(dialog.m_nLastMeasure, 3);
    EXPECT_EQ(dialog.m_key, QV::KEYSIG(7, QV::ACC_SHARP));
}

// The lists draw the key names with the music font's sharp and flat, in the song's font for
// dialog previews, one name line high; the closed list draws its choice the same way.
TEST_F(KeyDialogTest, TheNamesAreDrawnWithTheMusicFontsSigns) {
    CKeySigDialog dialog(3, QV::ACC_FLAT, song.get(), song->GetFontManager(), nullptr, true, false,
                         0, 1);
    dialog.show();
    CKeyPicker& picker = dialog.Picker();
    EXPECT_GT(picker.Major()->ItemHeight(), 8);
    // All thirty names, one a line, as the lists draw them.
    const int nLine = picker.Major()->ItemHeight();
    QImage names(360, 15 * nLine, QImage::Format_RGB32);
    names.fill(Qt::white);
    std::vector<int> widths[2];
    {
        QPainter painter(&names);
        for (int nList = 0; nList < 2; ++nList) {
            CKeyNameComboBox* list = nList == 0 ? picker.Major() : picker.Minor();
            for (int i = 0; i < 15; ++i) {
                const QRect line(nList * 180, i * nLine, 180, nLine);
                list->DrawKeyName(&painter, line, i, Qt::black);
                QImage alone(180, nLine, QImage::Format_RGB32);
                alone.fill(Qt::white);
                QPainter one(&alone);
                list->DrawKeyName(&one, QRect(0, 0, 180, nLine), i, Qt::black);
                one.end();
                widths[nList].push_back(InkBox(alone).width());
            }
        }
    }
    EXPECT_TRUE(names.save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/key_names.png"))));
    // "A Major" and "A\079 Major" (index 1): the flat adds its glyph; so does the sharp of
    // "C\076 Major" (5) beside "C Major" (4).
    EXPECT_GT(widths[0][1], widths[0][0]);
    EXPECT_GT(widths[0][5], widths[0][4]);
    EXPECT_GT(widths[1][1], widths[1][0]) << "A\076 Minor";
    // The closed list shows its choice (E flat major) drawn, not as text.
    const QImage closed = picker.Major()->grab().toImage();
    EXPECT_FALSE(InkBox(closed).isEmpty());
    EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/key_dialog.png"))));
}

TEST_F(KeyDialogTest, ATransposedStaffKeepsToItself) {
    oboe->SetTransposition(nullptr, -2);
    CKeySigDialog dialog(0, QV::ACC_NONE, song.get(), song->GetFontManager(), oboe, false, true,
                         0, 0);
    dialog.show();
    EXPECT_TRUE(dialog.StaffChoice()->button(1)->isChecked());
    EXPECT_FALSE(dialog.StaffChoice()->button(0)->isEnabled());
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.GetDlgItem(CKeySigDialog::IDC_STAFF_NAME))->text(),
              "Oboe");
    // With the flag, all staves stay open to it.
    CKeySigDialog allowed(0, QV::ACC_NONE, song.get(), song->GetFontManager(), oboe, true, true,
                          0, 0);
    allowed.show();
    EXPECT_TRUE(allowed.StaffChoice()->button(0)->isEnabled());
    EXPECT_TRUE(allowed.StaffChoice()->button(0)->isChecked());
}

} // namespace
