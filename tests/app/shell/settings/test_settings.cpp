/*
 * Checks the application's settings and registry helpers against files in a folder of the test's
 * own. Each test creates a ShellTestFolders before any settings object, because the profile path
 * and the data folder lie under its Base(). Values typically go in through a CQLAppSettings or
 * straight into the profile, and come back through a second object, a reload or a direct profile
 * read, which shows that they reached the file. TestSettings replaces the locale and the auto-save
 * timer with scripted ones. The two file helpers stand outside the unnamed namespace so that other
 * test sources can link to them.
 */
#include "tests/app/shell/ShellTestFolders.h"

#include "app/shell/settings/AppSettings.h"
#include "platform/core/Paths.h"
#include "app/shell/settings/Registry.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/music/Notedefs.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// text, the same as an empty file.
std::string ShellReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An output stream creates no folders, so they are made first. The path needs a slash, because
// without one the whole name would be passed to mkdir. The temporary stream closes at the end of
// its statement, so the text is on disk when the function returns, replacing what the file held
// before.
void ShellWriteFile(const std::string& path, const std::string& text) {
    const auto slash = path.rfind('/');
    [[maybe_unused]] const int rc =
        std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

// A settings module whose locale and active view are scripted.
class TestSettings : public CQLAppSettings {
public:
    // When no measure is scripted, the caller's text is left untouched and only FALSE reports the
    // failure.
    BOOL ReadLocaleMeasure(std::string& value) const override {
        if (!m_bHasMeasure) {
            return FALSE;
        }
        value = m_measure;
        return TRUE;
    }
    // Keeps the minutes of every call in order, so that a test can compare the whole sequence and
    // not just the last value.
    void SetActiveViewAutoSaveTimer(int nMinutes) override { m_timers.push_back(nMinutes); }

    bool m_bHasMeasure = false;
    std::string m_measure;
    std::vector<int> m_timers;
};

// Every key is first read from an empty store, then given a value that differs from its default.
// Adding the index i keeps keys with the same default apart, so a value stored under the wrong key
// would show up.
TEST(AppSettings, EveryTableKeyReadsItsDefaultAndKeepsAWrittenValue) {
    ShellTestFolders folders;
    {
        CQLAppSettings settings;
        for (std::size_t i = 0; i < kIntSettingKeyCount; ++i) {
            const CIntSettingKey& k = kIntSettingKeys[i];
            EXPECT_EQ(settings.ReadSetting(k.section, k.key), k.nDefault)
                << k.section << "/" << k.key;
            // Stops the test at once, since the read-back further down means nothing if a write
            // failed.
            ASSERT_TRUE(
                settings.WriteSetting(k.section, k.key, k.nDefault + 1000 + static_cast<int>(i)));
        }
        for (std::size_t i = 0; i < kStringSettingKeyCount; ++i) {
            const CStringSettingKey& k = kStringSettingKeys[i];
            EXPECT_EQ(settings.ReadStringSetting(k.section, k.key), k.pszDefault) << k.key;
            // The comma checks that a text containing one comes back whole.
            ASSERT_TRUE(settings.WriteStringSetting(k.section, k.key, std::string("v,") + k.key));
        }
    }
    // A second module reads the file the first one wrote, section by section.
    CQLAppSettings settings;
    for (std::size_t i = 0; i < kIntSettingKeyCount; ++i) {
        const CIntSettingKey& k = kIntSettingKeys[i];
        EXPECT_EQ(settings.ReadSetting(k.section, k.key), k.nDefault + 1000 + static_cast<int>(i))
            << k.key;
        // Goes past the settings object and reads the file itself; the fallback of -1 reveals a
        // key that is not there.
        EXPECT_EQ(GetPrivateProfileInt(k.section, k.key, -1, settings.GetProfilePath().c_str()),
                  static_cast<UINT>(k.nDefault + 1000 + static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < kStringSettingKeyCount; ++i) {
        const CStringSettingKey& k = kStringSettingKeys[i];
        EXPECT_EQ(settings.ReadStringSetting(k.section, k.key), std::string("v,") + k.key);
    }
    EXPECT_EQ(settings.GetProfilePath(), folders.Base() + "/config/Quillora/Tunewright.conf");
}

// The named getters and setters: their keys, defaults and a written value.
TEST(AppSettings, NamedGettersAndSettersMeetTheirKeys) {
    ShellTestFolders folders;
    struct Case {
        const char* section;
        const char* key;
        int nDefault;
        std::function<int(CQLAppSettings&)> get;
        std::function<void(CQLAppSettings&, int)> set;
    };
    // Makes a getter that returns one of the five outputs, numbered in parameter order. The index
    // is captured by value because the returned lambda outlives this call.
    const auto practice = [](int which) {
        return [which](CQLAppSettings& s) {
            int v[5];
            s.GetPracticeOptions(v[0], v[1], v[2], v[3], v[4]);
            return v[which];
        };
    };
    // Works like practice for the five highlight outputs: 3 is the lyrics anticipation in ticks, 4
    // the chord name switch.
    const auto highlight = [](int which) {
        return [which](CQLAppSettings& s) {
            int v[5];
            s.GetPlaybackHighlightOptions(v[0], v[1], v[2], v[3], v[4]);
            return v[which];
        };
    };
    const Case cases[] = {
        {"Practice", "RepeatCount", 3, practice(0),
         [](CQLAppSettings& s, int v) { s.SetPracticeOptions(v, 5, 4, 100, 100); }},
        {"Practice", "InitialPause", 5, practice(1),
         [](CQLAppSettings& s, int v) { s.SetPracticeOptions(3, v, 4, 100, 100); }},
        {"Practice", "PauseBetweenLoops", 4, practice(2),
         [](CQLAppSettings& s, int v) { s.SetPracticeOptions(3, 5, v, 100, 100); }},
        {"Practice", "StartEndPercent", 100, practice(4),
         [](CQLAppSettings& s, int v) { s.SetPracticeOptions(3, 5, 4, 100, v); }},
        {"SetupOptions", "TickLyricsAnticipation", 240, highlight(3),
         [](CQLAppSettings& s, int v) { s.SetPlaybackHighlightOptions(1, 1, 1, v, 1); }},
        {"SetupOptions", "HighlightChordNames", 1, highlight(4),
         [](CQLAppSettings& s, int v) { s.SetPlaybackHighlightOptions(1, 1, 1, 240, v); }},
        {"SetupOptions", "HideEmptyStavesOpt2", 0,
         [](CQLAppSettings& s) {
             BOOL a = 0, b = 0;
             s.GetHideEmptyStaves(a, b);
             return b;
         },
         [](CQLAppSettings& s, int v) { s.WriteHideEmptyStaves(1, v); }},
        {"SetupOptions", "MaxVertSpacingBetweenStaves", 96,
         [](CQLAppSettings& s) {
             int a = 0, b = 0, c = 0;
             s.GetSpacingOptions(a, b, c);
             return c;
         },
         [](CQLAppSettings& s, int v) { s.SetSpacingOptions(100, 64, v); }},
        {"ChordNames", "DisplayMaj7", 0,
         [](CQLAppSettings& s) {
             int v[5];
             s.GetChordNameDisplay(v[0], v[1], v[2], v[3], v[4]);
             return v[4];
         },
         [](CQLAppSettings& s, int v) { s.SetChordNameDisplay(0, 0, 0, 0, v); }},
        {"SetupOptions", "ShowRuler", 1, [](CQLAppSettings& s) { return s.GetShowRuler(); },
         [](CQLAppSettings& s, int v) { s.WriteShowRuler(v); }},
        {"Practice", "DefaultPageTurnAnticipation", 480,
         [](CQLAppSettings& s) { return s.GetDefaultPageTurnAnticipation(480); },
         [](CQLAppSettings& s, int v) { s.SetDefaultPageTurnAnticipation(v); }},
        {"Songs", "AutoSaveFrequencyInMinutes", 10,
         [](CQLAppSettings& s) { return s.GetAutoSaveFrequency(); },
         [](CQLAppSettings& s, int v) { s.SetAutoSaveFrequency(v); }},
    };
    for (const Case& c : cases) {
        {
            CQLAppSettings settings;
            EXPECT_EQ(c.get(settings), c.nDefault) << c.key;
            c.set(settings, 7);
        }
        CQLAppSettings settings;
        EXPECT_EQ(c.get(settings), 7) << c.key;
        EXPECT_EQ(settings.GetProfileInt(c.section, c.key, -1), 7) << c.key;
    }
    // A new song takes no anticipation when none is stored.
    CQLAppSettings settings;
    // The 7 was stored by the loop above and wins over the argument, which only serves as the
    // fallback. Once the key is removed below, the fallback of 0 comes back.
    EXPECT_EQ(settings.GetDefaultPageTurnAnticipation(0), 7);
    // A null value removes the key, which is not the same as storing an empty text.
    WritePrivateProfileString("Practice", "DefaultPageTurnAnticipation", nullptr,
                              settings.GetProfilePath().c_str());
    EXPECT_EQ(settings.GetDefaultPageTurnAnticipation(0), 0);
    // The toolbar's MIDI display buttons are always on, and their setter stores nothing.
    settings.SetShowMidiDisplayButtons(FALSE);
    EXPECT_TRUE(settings.GetShowMidiDisplayButtons());
    EXPECT_EQ(settings.GetProfileInt("SetupOptions", "ShowMidiDisplayButtons", -1), -1);
}

// The first part loads an empty store and changes a few values; the second loads the same store
// into a new object, which must find those changes.
TEST(AppSettings, LoaderFillsMembersAndWritesFixUpsBack) {
    ShellTestFolders folders;
    {
        CQLAppSettings settings;
        // Loading also writes: the checks below find LowMemoryPercentage2 and the font slots in
        // the store although nothing else has set them.
        settings.LoadSettings();
        EXPECT_EQ(settings.m_nLowMemoryPercentage, 95);
        EXPECT_EQ(settings.GetProfileInt("SetupOptions", "LowMemoryPercentage2", -1), 95);
        EXPECT_EQ(settings.m_nZoomPercentage, 100);
        EXPECT_EQ(settings.m_crPlaybackNoteColor, 0x00FF00FF);
        EXPECT_EQ(settings.m_nMinRestNotRemoved, 7680);
        EXPECT_EQ(settings.m_nFullMeasures, 2);
        EXPECT_EQ(settings.m_nTempoGraphMax, 240);
        EXPECT_EQ(settings.m_nPitchToCommandTriggerKey, 108);
        EXPECT_EQ(settings.m_bEnableAutoSave, 1);
        EXPECT_EQ(settings.m_strMidiFilesURL, "");
        // A fresh installation writes every font slot.
        for (int slot = 0; slot < kDefaultFontSlots; ++slot) {
            const std::string key = "Type" + std::to_string(slot);
            EXPECT_EQ(settings.GetProfileString("FontsPointSizeIn10ths", key.c_str(), "??"),
                      kDefaultFontTexts[slot]);
        }
        EXPECT_EQ(settings.m_DefaultFonts[0].face, "Times New Roman");
        EXPECT_EQ(settings.m_DefaultFonts[0].nSize, 100);
        EXPECT_EQ(settings.m_DefaultFonts[9].nWeight, 700);
        EXPECT_EQ(settings.m_DefaultFonts[9].bItalic, 1);
        // Slot 18 has no comma: the fallback font.
        EXPECT_EQ(settings.m_DefaultFonts[18].face, "Times New Roman");
        EXPECT_EQ(settings.m_DefaultFonts[18].nSize, 90);

        // A setter keeps the member and the store together.
        settings.SetTranscribeTrills(0);
        // Only the low byte is kept: 300 - 256 = 44.
        settings.SetPitchToCommandTriggerKey(300);
        EXPECT_EQ(settings.m_bTranscribeTrills, 0);
        EXPECT_EQ(settings.m_nPitchToCommandTriggerKey, 300 & 0xFF);
        // The value is addressed by section and key name, yet the matching member must follow
        // without a new load.
        settings.WriteSetting("SetupOptions", "ZoomPercentage", 150);
        EXPECT_EQ(settings.m_nZoomPercentage, 150);
    }
    CQLAppSettings settings;
    settings.WriteProfileInt("SetupOptions", "TempoGraphMin", 30);
    // Besides filling the members, loading passes the tempo graph range on to QV::CSong as the
    // default for new songs.
    settings.LoadSettings();
    {
        // This song knows nothing of the settings object, so its 30 can only come from the
        // defaults shared by the class.
        QV::CSong song;
        int low = 0, high = 0;
        song.GetTempoGraphRange(low, high);
        EXPECT_EQ(low, 30);
        EXPECT_EQ(high, 240);
    }
    // These defaults belong to the class and outlive this test, so they are set again to keep the
    // 30 out of later tests in the same process.
    QV::CSong::SetTempoGraphDefaults(20, 240);
    EXPECT_EQ(settings.m_bTranscribeTrills, 0);
    EXPECT_EQ(settings.m_nPitchToCommandTriggerKey, 300 & 0xFF);
    EXPECT_EQ(settings.m_nZoomPercentage, 150);

    QV::CTranscriptionOptions options;
    settings.SetMinRestNotRemoved(480);
    settings.GetTranscriptionOptions(options);
    // The 480 was set just above, the 0 for trills comes from the first object by way of the
    // store, and the split voices were never written, so they show their default.
    EXPECT_EQ(options.m_nShortestRestKept, 480);
    EXPECT_EQ(options.m_bTranscribeTrills, 0);
    EXPECT_EQ(options.m_bSplitVoices, 1);
}

TEST(AppSettings, TheUnknownChordNameTextIsTheStoredOne) {
    ShellTestFolders folders;
    CQLAppSettings settings;
    // Stored: the chord names that name no chord take it from the start; none stored, or an
    // empty one: the built-in text.
    for (const auto& [stored, text] : std::vector<std::pair<const char*, std::string>>{
             {"N.C.", "N.C."}, {"", "[ __ ]"}, {"?", "?"}, {nullptr, "[ __ ]"}}) {
        // The null row removes the key. Being the last, it also leaves the built-in text in place
        // for the tests that follow.
        WritePrivateProfileString("ChordNames", "UnknownChordNameText", stored,
                                  settings.GetProfilePath().c_str());
        settings.LoadSettings();
        // The text is read from the engine, not from the settings object, because loading is what
        // hands it over.
        EXPECT_EQ(text, QV::GetUnknownChordNameText()) << (stored != nullptr ? stored : "none");
    }
}

// The older form holds whole points and a bold flag: "Arial,9,1,0" becomes size 9 * 10 = 90 and
// weight 700, and is written back as "Arial,90,700,0". A face stored as "default" is an empty face
// in memory but keeps its word in the file. An unreadable size such as "x" gives the fallback
// font, and nothing is written back.
TEST(AppSettings, OlderFontValuesInPointsAreConvertedAndWrittenBack) {
    ShellTestFolders folders;
    struct Case {
        const char* older;   // the "Fonts" value (in points)
        const char* in10ths; // a "FontsPointSizeIn10ths" value, or null
        int bSizesAreIn10ths;
        const char* face;
        int nSize, nWeight, bItalic;
        const char* written; // the value in "FontsPointSizeIn10ths" afterwards
    };
    const Case cases[] = {
        {"Arial,9,1,0", nullptr, 0, "Arial", 90, 700, 0, "Arial,90,700,0"},
        {"default,12,0,1", nullptr, 0, "", 120, 400, 1, "default,120,400,1"},
        // Sizes said to be in tenths already: kept, and nothing converted is written.
        {"Arial,95,0,0", nullptr, 1, "Arial", 95, 400, 0, nullptr},
        // The newer value wins over the older one.
        {"Arial,9,1,0", "Courier,110,0,0", 0, "Courier", 110, 400, 0, "Courier,110,0,0"},
        {"Arial,x,1,0", nullptr, 0, "Times New Roman", 90, 400, 0, nullptr},
    };
    for (const Case& c : cases) {
        CQLAppSettings settings;
        const std::string path = settings.GetProfilePath();
        // A null key removes the whole section. Otherwise the converted value written by the
        // previous case would count as a newer value and win over this one.
        WritePrivateProfileString("FontsPointSizeIn10ths", nullptr, nullptr, path.c_str());
        WritePrivateProfileString("Fonts", "Type3", c.older, path.c_str());
        // With a null in10ths this stores nothing, so loading finds only the older value.
        WritePrivateProfileString("FontsPointSizeIn10ths", "Type3", c.in10ths, path.c_str());
        settings.WriteProfileInt("SetupOptions", "PointSizesAreIn10ths", c.bSizesAreIn10ths);
        // The conversion happens during loading, so the stored values and the flag must all be in
        // place by now.
        settings.LoadSettings();
        const CDefaultFontSetting& font = settings.m_DefaultFonts[3];
        EXPECT_EQ(font.face, c.face) << c.older;
        EXPECT_EQ(font.nSize, c.nSize) << c.older;
        EXPECT_EQ(font.nWeight, c.nWeight) << c.older;
        EXPECT_EQ(font.bItalic, c.bItalic) << c.older;
        EXPECT_EQ(settings.GetProfileString("FontsPointSizeIn10ths", "Type3", "??"),
                  c.written != nullptr ? c.written : "??")
            << c.older;
    }
}

TEST(AppSettings, FoldersFollowTheDataFolder) {
    ShellTestFolders folders;
    const std::string data = folders.Base() + "/data/Quillora";
    CQLAppSettings settings;
    std::string folder;
    settings.GetSongsFolder(folder);
    EXPECT_EQ(folder, data + "/Songs");
    settings.GetTemplatesFolder(folder);
    EXPECT_EQ(folder, data + "/Templates");
    settings.GetRecoverFolder(folder);
    // The recovery folder hangs on the state folder, unlike the songs, templates and bookmarks,
    // which lie in the data folder.
    EXPECT_EQ(folder, GetStateFolder() + "/Recover"); // what a run leaves for the next
    settings.GetBookmarksFilePath(folder);
    EXPECT_EQ(folder, data + "/bookmark.bmk");
    // This is a second settings file, apart from the profile that GetProfilePath names.
    EXPECT_EQ(settings.GetSettingsFilePath(), data + "/Brevix.ini");

    // A stored "?" is the default; any other text is used as it is; an empty Templates
    // value is the default.
    const struct {
        const char* stored;
        const char* songs;
        const char* templates;
    } cases[] = {
        {"?", "<data>/Songs", "?"},
        {"/home/me/Music", "/home/me/Music", "/home/me/Music"},
        {"", "", "<data>/Templates"},
        {"relative", "relative", "relative"},
    };
    for (const auto& c : cases) {
        // Both folders get the same stored text but treat two values differently. "?" means the
        // default for songs and is taken literally for templates; an empty text is taken literally
        // for songs and means the default for templates.
        settings.WriteSongsFolder(c.stored);
        settings.WriteTemplatesFolder(c.stored);
        // The data folder is known only at run time, so the table writes it as "<data>"; those six
        // characters are replaced here, and other texts pass unchanged.
        const auto expand = [&](std::string text) {
            if (text.rfind("<data>", 0) == 0) {
                text = data + text.substr(6);
            }
            return text;
        };
        settings.GetSongsFolder(folder);
        EXPECT_EQ(folder, expand(c.songs)) << c.stored;
        settings.GetTemplatesFolder(folder);
        EXPECT_EQ(folder, expand(c.templates)) << c.stored;
    }

    std::string program, parent, name;
    settings.GetProgramFolder(program);
    settings.GetParentFolder(parent);
    settings.GetProgramFileName(name);
    // This is the name of the running test program, so renaming the test binary breaks the check.
    EXPECT_EQ(name, "test_app_shell");
    EXPECT_EQ(parent, program.substr(0, program.rfind('/')));
    std::string device;
    // No MidiDev.cfg has been written in this test, so the path is returned without the file
    // having to exist.
    settings.GetDeviceConfigFilePath(device, FALSE);
    EXPECT_EQ(device, data + "/MidiDev.cfg");
}

// The first read picks the unit from the locale and stores it. Measure "0" gives hundredths of a
// millimetre, where half an inch is 1270; "1" gives thousandths of an inch, where it is 500. A
// locale that gives no answer or an empty one counts as inches.
TEST(AppSettings, PageSetupUnitsComeFromTheLocaleOnce) {
    ShellTestFolders folders;
    struct Case {
        bool bHasMeasure;
        const char* measure;
        int nUnits;
        int margins[5]; // left, right, top, bottom, first-page top
    };
    const Case cases[] = {
        {true, "0", 0, {1270, 1270, 1270, 1270, 1270}}, // hundredths of a millimetre
        {true, "1", 1, {500, 500, 500, 500, 500}},
        {false, "", 1, {500, 500, 500, 500, 500}},
        {true, "", 1, {500, 500, 500, 500, 500}}, // shorter than two bytes
    };
    for (const Case& c : cases) {
        TestSettings settings;
        // Clears the section, because a unit stored by the previous case would be used and the
        // locale not asked.
        WritePrivateProfileString("PageSetupOptions", nullptr, nullptr,
                                  settings.GetProfilePath().c_str());
        // The locale has to be scripted before the first read, since that is when the unit is
        // fixed.
        settings.m_bHasMeasure = c.bHasMeasure;
        settings.m_measure = c.measure;
        int paper, left, right, top, bottom, first, gutter;
        BOOL portrait, odd, useMidi;
        settings.GetPageSetupOptions(paper, portrait, left, right, top, bottom, first, gutter, odd,
                                     useMidi);
        // The test has not stored a unit itself, so finding one here shows that reading the
        // options did.
        EXPECT_EQ(
            settings.GetProfileInt("PageSetupOptions", "100th1000thInchesElseMillimeters", -1),
            c.nUnits);
        const int got[5] = {left, right, top, bottom, first};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(got[i], c.margins[i]) << c.measure << " margin " << i;
            // Half an inch on paper in every locale, as the page converts them.
            EXPECT_NEAR(QV::ConvertLengthUnits(c.nUnits, got[i], 1), 500, 1) << c.measure;
        }
        EXPECT_EQ(paper, 1);
        EXPECT_EQ(gutter, 0);
        EXPECT_EQ(portrait, 1);
        // The stored unit is used as it is, whatever the locale says afterwards.
        settings.m_bHasMeasure = true;
        // The locale now gives the opposite answer, so a getter that asked it again would return
        // the other unit.
        settings.m_measure = c.nUnits == 0 ? "1" : "0";
        EXPECT_EQ(settings.GetPageSetupUnits(), c.nUnits);
    }
    // The margins are 16-bit values.
    TestSettings settings;
    settings.SetPageSetupOptions(9, 0, 70000, 1, 2, 3, 4, 5, 0, 0);
    int paper, left, right, top, bottom, first, gutter;
    BOOL portrait, odd, useMidi;
    settings.GetPageSetupOptions(paper, portrait, left, right, top, bottom, first, gutter, odd,
                                 useMidi);
    EXPECT_EQ(paper, 9);
    // Only the low 16 bits survive: 70000 - 65536 = 4464.
    EXPECT_EQ(left, 70000 - 65536);
    EXPECT_EQ(gutter, 5);
    EXPECT_EQ(useMidi, 0);
}

// Auto-save starts enabled, so the first frequency sets the timer to 3. Switching it off sets 0,
// and a new frequency while it is off is stored but again sets 0. Switching it on then uses the
// stored 4.
TEST(AppSettings, AutoSaveSettersSetTheActiveViewTimer) {
    ShellTestFolders folders;
    TestSettings settings;
    settings.SetAutoSaveFrequency(3);
    settings.SetEnableAutoSave(FALSE);
    settings.SetAutoSaveFrequency(4);
    settings.SetEnableAutoSave(TRUE);
    EXPECT_EQ(settings.m_timers, (std::vector<int>{3, 0, 0, 4}));
    EXPECT_EQ(settings.m_bEnableAutoSave, 1);
    EXPECT_EQ(settings.GetProfileInt("Songs", "AutoSaveFrequencyInMinutes", -1), 4);
}

TEST(AppSettings, BrevixValuesAndTheMachineAddress) {
    ShellTestFolders folders;
    // The address comes from a machine-wide file, which has to exist before LoadSettings reads it.
    ShellWriteFile(folders.Base() + "/system/Quillora/LocalMachine.conf",
                   "[Software\\Quillora]\nMidiFilesURL=http://example.org/midi\n");
    CQLAppSettings settings;
    settings.LoadSettings();
    EXPECT_EQ(settings.m_strMidiFilesURL, "http://example.org/midi");
    std::string page;
    // No start page is stored yet, so the machine's address stands in for it. A page written below
    // takes its place.
    settings.ReadInitialWebPage(page);
    EXPECT_EQ(page, "http://example.org/midi");
    EXPECT_TRUE(settings.WriteInitialWebPage("http://example.org/other"));
    settings.ReadInitialWebPage(page);
    EXPECT_EQ(page, "http://example.org/other");

    EXPECT_TRUE(settings.GetDisplayFirstTip());
    // Any value other than zero is stored as 1, so the 5 does not reach the file.
    EXPECT_TRUE(settings.WriteDisplayFirstTip(5));
    EXPECT_EQ(GetPrivateProfileString(std::string("SetupOptions"), "DisplayFirstTip", "",
                                      settings.GetSettingsFilePath()),
              "1");
    settings.WriteDisplayFirstTip(FALSE);
    EXPECT_FALSE(settings.GetDisplayFirstTip());

    EXPECT_TRUE(settings.GetUseEnumFontFamiliesEx());
    EXPECT_EQ(settings.GetNotationFontCharSet(), 1);
    const std::string ini = settings.GetSettingsFilePath();
    // The character set is 1 while this key is absent and 2 once it is "0". An explicit CharSet
    // then replaces the 2, even when it is 0, so a zero there counts as a stored value and not as
    // a missing one.
    WritePrivateProfileString("NotationFont", "SetCharSetAccordingToOperatingSystem", "0",
                              ini.c_str());
    EXPECT_EQ(settings.GetNotationFontCharSet(), 2);
    WritePrivateProfileString("NotationFont", "CharSet", "0", ini.c_str());
    EXPECT_EQ(settings.GetNotationFontCharSet(), 0);
}

TEST(AppSettings, DurationAdjustmentsReadWithTheTableAsDefault) {
    ShellTestFolders folders;
    CQLAppSettings settings;
    QV::CNoteDurationAdjustmentTable table;
    QV::CNoteDurationAdjustmentTable defaults;
    // Nothing is stored yet, so each duration keeps the value the table came in with.
    settings.ReadDurationAdjustments(table);
    for (int ticks : kDurationAdjustmentTicks) {
        EXPECT_EQ(table.GetAdjustment(ticks), defaults.GetAdjustment(ticks)) << ticks;
    }
    // The key is "t" followed by the ticks. Storing one duration must leave the others alone,
    // which the 960 below checks.
    settings.WriteProfileInt("DurationAdjustment", "t480", -100);
    settings.ReadDurationAdjustments(table);
    EXPECT_EQ(table.GetAdjustment(480), -100);
    EXPECT_EQ(table.GetAdjustment(960), defaults.GetAdjustment(960));
    // A fresh table holds no -100 of its own, so the value checked at the end must come from the
    // store.
    QV::CNoteDurationAdjustmentTable other;
    settings.WriteDurationAdjustments(table);
    settings.ReadDurationAdjustments(other);
    EXPECT_EQ(other.GetAdjustment(480), -100);
}

// These functions return 1 for success and 0 for failure, the reverse of the Windows registry
// calls, where 0 is success. A failed read leaves the caller's text as it was.
TEST(Registry, StringsUnderRootKeys) {
    ShellTestFolders folders;
    std::string text = "unchanged";
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora", "X", text), 0);
    EXPECT_EQ(text, "unchanged");
    // Writing creates the key when it is missing: the same root had nothing to read just before.
    EXPECT_EQ(RegWriteString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "X", "one"), 1);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "X", text), 1);
    EXPECT_EQ(text, "one");
    // Names compare without regard to case; a missing value of an existing key fails.
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "software\\quillora\\a", "x", text), 1);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Y", text), 0);
    // An empty value is read; one too long for the buffer is not.
    RegWriteString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Empty", "");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Empty", text), 1);
    EXPECT_EQ(text, "");
    // Marks the limit on both sides: 254 characters are read back, while 255 make the read fail.
    RegWriteString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Long254",
                   std::string(254, 'a').c_str());
    RegWriteString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Long255",
                   std::string(255, 'a').c_str());
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Long254", text), 1);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "Long255", text), 0);
    // The classes are their own root.
    EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, "Software\\Quillora\\A", "X", text), 0);

    // Deleting a sub-key takes its sub-keys with it and needs the key.
    RegWriteString(HKEY_CURRENT_USER, "Software\\Quillora\\A\\B", "Y", "two");
    // "AB" begins with the name of the key deleted below and must survive, so the deletion has to
    // compare whole key names and not just the start of the path.
    RegWriteString(HKEY_CURRENT_USER, "Software\\Quillora\\AB", "Z", "three");
    EXPECT_EQ(RegDeleteSubKey(HKEY_CURRENT_USER, "Software\\Nothing", "A"), 0);
    EXPECT_EQ(RegDeleteSubKey(HKEY_CURRENT_USER, "Software\\Quillora", "A"), 1);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A", "X", text), 0);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\A\\B", "Y", text), 0);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Quillora\\AB", "Z", text), 1);
    // The key went with the first deletion, so deleting it again reports failure.
    EXPECT_EQ(RegDeleteSubKey(HKEY_CURRENT_USER, "Software\\Quillora", "A"), 0);
}

} // namespace
