// The configuration's diagram: what it draws (recorded as text and compared with the
// reviewed drawing), its layout values in the table's variants, where it puts ports and
// connections for the hit tests, the channel clicks, and that painting leaves the model
// as it was.
#include "tests/engine/midi/DiagramFixture.h"

#include "platform/gdi/Devices.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using QV::CMidiConfigNode;
using QV::CMidiDeviceConfig;

class ConfigDiagramTest : public ::testing::Test {
protected:
    ConfigDiagramTest() : dc(new CRecordingDevice(96, 96, 800, 400)) {}

    CRecordingDevice& Device() { return *static_cast<CRecordingDevice*>(dc.GetSafeHdc()); }
    int Value(int index) const { return setup.config->m_nLayout[index]; }
    // The text height of the context's font (connection rows are one text high).
    int TextHeight() {
        CFont* pOld = dc.SelectObject(&setup.font);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        dc.SelectObject(pOld);
        return tm.tmHeight;
    }

    CDiagramSetup setup;
    CDC dc;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST_F(ConfigDiagramTest, ThreeDevicesDrawnAsReviewed) {
    // The configuration as laid out, then with the synthesizer's row selected (its name in
    // bright green on the highlight) and with the In and Out columns hidden.
    std::string recorded = "# Studio\n";
    const SIZE size = setup.LayOut(dc, TRUE);
    EXPECT_EQ(Value(CMidiDeviceConfig::kDiagramRight), size.cx);
    recorded += Device().Text();
    Device().Clear();
    setup.synthRow->Select(1, 0);
    recorded += "# Studio, the synthesizer selected\n";
    setup.LayOut(dc, TRUE);
    recorded += Device().Text();
    Device().Clear();
    setup.synthRow->Deselect(FALSE);
    recorded += "# Studio without In and Out\n";
    setup.LayOut(dc, TRUE, FALSE);
    recorded += Device().Text();

    const std::string out = std::string(QUILLORA_TEST_OUTPUT) + "/config-diagram.txt";
    std::ofstream(out) << recorded;
    const std::string reviewed = ReadFile(std::string(QUILLORA_TEST_DATA) + "/midi/config-diagram.txt");
    ASSERT_FALSE(reviewed.empty()) << "the reviewed drawing; a new one is at " << out;
    EXPECT_TRUE(reviewed == recorded)
        << "the drawing changed: diff -u tests/data/midi/config-diagram.txt " << out;
}

TEST_F(ConfigDiagramTest, MeasuringDrawsNothingAndLaysOutAsDrawing) {
    const SIZE drawn = setup.LayOut(dc, TRUE);
    const std::vector<QV::CDrawMidiConfigNode*> drawnRows = setup.rows;
    const RECT pianoRect = setup.pianoRow->m_rect;
    const RECT lights = setup.pianoRow->m_channelLights[15];
    Device().Clear();
    setup.pianoRow->m_rect = RECT{};

    const SIZE measured = setup.LayOut(dc, FALSE);
    EXPECT_TRUE(Device().Log().empty()) << Device().Text();
    EXPECT_EQ(drawn.cx, measured.cx);
    EXPECT_EQ(drawn.cy, measured.cy);
    EXPECT_EQ(drawnRows, setup.rows);
    EXPECT_TRUE(EqualRect(&pianoRect, &setup.pianoRow->m_rect));
    // The lights stay where they were drawn last.
    EXPECT_TRUE(EqualRect(&lights, &setup.pianoRow->m_channelLights[15]));
    // Rows: each used port followed by its devices, then the unassigned device; the port
    // the configuration does not use is left out.
    const std::vector<QV::CDrawMidiConfigNode*> expected{setup.usb, setup.pianoRow,
                                                         setup.synthPort, setup.synthRow,
                                                         setup.drumsRow};
    EXPECT_EQ(expected, setup.rows);
}

TEST_F(ConfigDiagramTest, LayoutValuesOfTheTablesVariants) {
    // u = v = 4; the columns follow the widths of the captions and of the widest name.
    struct Case {
        const char* what;
        BOOL bShowInOut;
        void (*change)(CDiagramSetup&);
    };
    const Case cases[] = {
        {"as set up", TRUE, [](CDiagramSetup&) {}},
        {"In and Out hidden", FALSE, [](CDiagramSetup&) {}},
        {"every port internal", TRUE, [](CDiagramSetup& s) { s.usb->m_bExternal = FALSE; }},
        {"the interface not detected", TRUE,
         [](CDiagramSetup& s) { s.usb->m_bDetected = FALSE; }},
        {"no assigned connection", TRUE,
         [](CDiagramSetup& s) {
             s.config->GetConnections()->RemoveConnection(s.pianoRow);
             s.config->GetConnections()->RemoveConnection(s.synthRow);
         }},
    };
    const int th = TextHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDiagramSetup s;
        c.change(s);
        CDC measure(new CMetricsDevice(96, 96));
        CFont* pOld = measure.SelectObject(&s.font);
        auto width = [&](const char* text) { return static_cast<int>(measure.GetTextExtent(text).cx); };
        CFont bold;
        LOGFONT lf;
        s.font.GetLogFont(&lf);
        lf.lfWeight = 600;
        bold.CreateFontIndirect(&lf);
        measure.SelectObject(&bold);
        const int boldTh = [&] {
            TEXTMETRIC tm;
            measure.GetTextMetrics(&tm);
            return static_cast<int>(tm.tmHeight);
        }();
        const int interface = width("USB MIDI Interface");
        measure.SelectObject(&s.font);
        const SIZE size = s.config->LayOutDiagram(FALSE, c.bShowInOut, &measure, s.rows);
        const int* v = s.config->m_nLayout;

        const int typeColumn = c.bShowInOut ? 8 + width("In") + 8 + width("Out") + 16 : 8;
        EXPECT_EQ(typeColumn, v[CMidiDeviceConfig::kDiagramTypeColumn]);
        const bool anyExternal = std::string(c.what) != "every port internal" &&
                                 std::string(c.what) != "no assigned connection";
        const int nameColumn =
            typeColumn + width(anyExternal ? "External Device" : "Software Synth") + 16;
        EXPECT_EQ(nameColumn, v[CMidiDeviceConfig::kDiagramNameColumn]);
        // The widest name: the interface's (in the header font) while it is assigned, else
        // the widest external device of the manager.
        const int widest = std::string(c.what) == "no assigned connection"
                               ? std::max(width("Stage Piano"), width("Drum Machine"))
                               : interface;
        EXPECT_EQ(nameColumn + 16 + widest, v[CMidiDeviceConfig::kDiagramRecColumn]);
        const int channels = v[CMidiDeviceConfig::kDiagramRecColumn] + (c.bShowInOut ? 28 + 16 : 0);
        EXPECT_EQ(channels, v[CMidiDeviceConfig::kDiagramChannelsColumn]);
        EXPECT_EQ(channels + 226, v[CMidiDeviceConfig::kDiagramRight]);
        EXPECT_EQ(channels + 226, size.cx);
        const int fixed[][2] = {{CMidiDeviceConfig::kDiagramRecordBoxWidth, 28},
                                {CMidiDeviceConfig::kDiagramRecordBoxHeight, 16},
                                {CMidiDeviceConfig::kDiagramGroupGap, 8},
                                {CMidiDeviceConfig::kDiagramLightSize, 12},
                                {CMidiDeviceConfig::kDiagramLightGap, 1},
                                {CMidiDeviceConfig::kDiagramGroupSpace, 1},
                                {CMidiDeviceConfig::kDiagramChannelBoxHeight, 16}};
        for (const auto& f : fixed) {
            EXPECT_EQ(f[1], v[f[0]]) << "value " << f[0];
        }

        // Heights: the header, then per group the port's row (two lines when it is not
        // detected), its devices and the gap; the unassigned group's gap, caption and row.
        int y = 8 + 2 * boldTh + boldTh + 8;
        if (std::string(c.what) != "no assigned connection") {
            const int interfaceLines = std::string(c.what) == "the interface not detected" ? 2 : 1;
            EXPECT_EQ(interfaceLines * boldTh, RectHeight(s.usb->m_rect));
            EXPECT_EQ(y, s.usb->m_rect.top);
            y += interfaceLines * boldTh + th + 8 + boldTh + th + 8;
            EXPECT_EQ((std::vector<QV::CDrawMidiConfigNode*>{s.usb, s.pianoRow, s.synthPort,
                                                             s.synthRow, s.drumsRow}),
                      s.rows);
        } else {
            EXPECT_EQ((std::vector<QV::CDrawMidiConfigNode*>{s.drumsRow}), s.rows);
        }
        y += 8 + boldTh;
        EXPECT_EQ(y, s.drumsRow->m_rect.top);
        EXPECT_EQ(y + th, size.cy);
        measure.SelectObject(pOld);
    }
}

TEST_F(ConfigDiagramTest, WhatAPointHits) {
    setup.LayOut(dc, TRUE);
    const RECT port = setup.usb->m_rect;
    const RECT piano = setup.pianoRow->m_rect;
    const RECT drums = setup.drumsRow->m_rect;
    const RECT light = setup.pianoRow->m_channelLights[3];
    const int right = Value(CMidiDeviceConfig::kDiagramRight);
    struct Case {
        const char* what;
        POINT pt;
        CMidiConfigNode* expected;
    } cases[] = {
        {"the port's name", {port.left + 2, port.top + 2}, setup.usb},
        {"right of the port's name", {port.right + 2, port.top + 2}, nullptr},
        {"the piano's type", {piano.left + 2, piano.top + 1}, setup.pianoRow},
        {"a channel light of the piano", {light.left + 1, light.top + 1}, setup.pianoRow},
        {"the piano row's right edge", {right, piano.top + 1}, nullptr},
        {"the last point of the piano row", {right - 1, piano.bottom - 1}, setup.pianoRow},
        {"the gap under the piano", {piano.left + 2, piano.bottom + 2}, nullptr},
        {"the synthesizer's port", {setup.synthPort->m_rect.left, setup.synthPort->m_rect.top},
         setup.synthPort},
        {"the synthesizer", {setup.synthRow->m_rect.left + 40, setup.synthRow->m_rect.top},
         setup.synthRow},
        {"the drum machine", {drums.left + 50, drums.top + 3}, setup.drumsRow},
        {"the title", {right / 2, 10}, nullptr},
        {"left of the table", {2, piano.top + 1}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, setup.config->HitTest(c.pt, setup.config)) << c.what;
    }
    // A row of a port the configuration gives up is no longer hit.
    setup.config->GetConnections()->RemoveConnection(setup.pianoRow);
    EXPECT_EQ(nullptr, setup.config->HitTest(POINT{port.left + 2, port.top + 2}, setup.config));
}

TEST_F(ConfigDiagramTest, ClickingChannelLights) {
    setup.LayOut(dc, TRUE);
    auto& row = *setup.pianoRow;
    const RECT l0 = row.m_channelLights[0];
    const RECT l4 = row.m_channelLights[4];
    const RECT l9 = row.m_channelLights[9];
    // The lights are 12 wide, one apart, and a group of four one further.
    EXPECT_EQ(12, RectWidth(l0));
    EXPECT_EQ(l0.left + 4 * 13 + 1, l4.left);
    EXPECT_TRUE(PtInRect(&row.m_channelBox, POINT{l9.left, l9.top}));
    const BOOL allOn[16] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE,
                            TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
    const BOOL asSet[16] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE,  TRUE,
                            TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE};
    struct Case {
        const char* what;
        POINT pt;
        const BOOL* reference;
        BOOL answer;
        int toggled; // -1: none
        RECT light;
    } cases[] = {
        {"inside light 1", {row.m_channelLights[1].left + 5, l0.top + 5}, asSet, TRUE, 1,
         row.m_channelLights[1]},
        {"light 10 (off) from a drag that began on a light that was on", {l9.left + 3, l9.top + 3},
         allOn, FALSE, -1, RECT{}},
        {"light 10 (off) from a drag that began on an off light", {l9.left + 3, l9.top + 3}, asSet,
         TRUE, 9, l9},
        {"just above light 0: the first light whose grown box holds it",
         {l0.left + 2, l0.top - 3}, asSet, TRUE, -1, l0},
        {"between lights 3 and 4: light 3's grown box comes first",
         {row.m_channelLights[3].right, l0.top + 2}, asSet, TRUE, -1, row.m_channelLights[3]},
        {"far from every light", {l0.left, l0.top - 40}, asSet, FALSE, -1, RECT{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BOOL before[16];
        std::copy(std::begin(row.m_bChannels), std::end(row.m_bChannels), before);
        RECT light{};
        setup.manager.m_bModified = FALSE;
        EXPECT_EQ(c.answer, row.ClickChannel(c.pt, setup.config, c.reference, light));
        EXPECT_TRUE(EqualRect(&c.light, &light));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(i == c.toggled ? !before[i] : before[i], row.m_bChannels[i]) << "channel " << i;
        }
        EXPECT_EQ(c.toggled >= 0, setup.manager.m_bModified != FALSE);
        std::copy(std::begin(before), std::end(before), row.m_bChannels);
    }
}

TEST_F(ConfigDiagramTest, PaintingLeavesTheModelAsItWas) {
    // No default stored and no port open: the diagram finds no default device, and the
    // configuration is neither given one nor marked changed (each mark would have the
    // configuration file written again after every paint).
    setup.config->m_pDefaultOutput = nullptr;
    setup.config->m_pMetronomeDevice = nullptr;
    setup.manager.m_bModified = FALSE;
    setup.LayOut(dc, TRUE);
    EXPECT_FALSE(setup.manager.m_bModified);
    EXPECT_EQ(nullptr, setup.config->m_pDefaultOutput);
    EXPECT_EQ(nullptr, setup.config->m_pMetronomeDevice);
    // No name is drawn in the default device's green.
    EXPECT_EQ(std::string::npos, Device().Text().find("#008000")) << Device().Text();
}

TEST_F(ConfigDiagramTest, ARowWithoutIndicatorsKeepsNoRectangleToHitOrLight) {
    setup.LayOut(dc, TRUE);
    ASSERT_NE(0, RectWidth(setup.pianoRow->m_recordLight));
    // The interface stops taking output and the In and Out columns are hidden: its row
    // has neither record light nor channel lights any more.
    setup.usb->m_bOutput = FALSE;
    setup.LayOut(dc, TRUE, FALSE);
    EXPECT_TRUE(IsRectEmpty(&setup.pianoRow->m_recordLight));
    EXPECT_TRUE(IsRectEmpty(&setup.pianoRow->m_channelLights[0]));
    RECT light{};
    const BOOL reference[16] = {};
    EXPECT_FALSE(setup.pianoRow->ClickChannel(POINT{0, 0}, setup.config, reference, light));
}

TEST_F(ConfigDiagramTest, ActivityLightsTheIndicatorsWhereTheyWereDrawn) {
    setup.LayOut(dc, TRUE);
    auto& row = *setup.pianoRow;
    struct Case {
        const char* what;
        BOOL bOutput;
        BOOL bNoteOn;
        int channel;
        const char* fill; // the light drawn, or null for nothing drawn
        const RECT* light;
    } cases[] = {
        {"a note sounds on channel 1", TRUE, TRUE, 0, "#00FF00", &row.m_channelLights[0]},
        {"a second note on channel 1", TRUE, TRUE, 0, nullptr, nullptr},
        {"one of the two ends", TRUE, FALSE, 0, nullptr, nullptr},
        {"the last one ends", TRUE, FALSE, 0, "#E0FFE0", &row.m_channelLights[0]},
        {"a note on the channel playback does not use", TRUE, TRUE, 9, "#000000",
         &row.m_channelLights[9]},
        {"and its end", TRUE, FALSE, 9, "#C0C0C0", &row.m_channelLights[9]},
        {"a note comes in", FALSE, TRUE, 0, "#FF0000", &row.m_recordLight},
        {"and goes", FALSE, FALSE, 0, "#800000", &row.m_recordLight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device().Clear();
        row.ShowActivity(&dc, c.bOutput, c.bNoteOn, c.channel, setup.config);
        if (c.fill == nullptr) {
            EXPECT_TRUE(Device().Log().empty()) << Device().Text();
            continue;
        }
        ASSERT_EQ(1u, Device().Log().size()) << Device().Text();
        const std::string& line = Device().Log()[0];
        EXPECT_NE(std::string::npos, line.find(std::string("fill ") + c.fill)) << line;
        // The circle starts at the right of the light's box, half way down.
        const std::string start = "M " + std::to_string(c.light->right) + "," +
                                  std::to_string((c.light->top + c.light->bottom) / 2);
        EXPECT_NE(std::string::npos, line.find(start)) << line;
    }
    // A device without a port has no lights to show; a channel beyond 16 is an error.
    Device().Clear();
    setup.drumsRow->ShowActivity(&dc, FALSE, TRUE, 0, setup.config);
    setup.drumsRow->ShowActivity(&dc, TRUE, TRUE, 0, setup.config);
    EXPECT_TRUE(Device().Log().empty()) << Device().Text();
    EXPECT_ANY_THROW(row.ShowActivity(&dc, TRUE, TRUE, 16, setup.config));
}
