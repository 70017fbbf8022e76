// The MIDI device configuration window over a MIDI system of the test's own: its picture,
// zoom steps, keyboard selection, the refusals of removing devices, and a backup that
// restores to the same configuration file.
#include "MidiSetupFixture.h"

#include "app/midisetup/MetronomeDlg.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "app/midisetup/MidiSetupWindows.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/config/Config.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace QV;

class ConfigWindowTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    ConfigWindowTest() {
        std::filesystem::create_directories(folder);
        frame = new CMidiDeviceConfigFrameWnd;
        frame->resize(760, 320);
        frame->show();
        view = frame->GetView();
    }
    ~ConfigWindowTest() override {
        delete frame;
        std::filesystem::remove_all(folder);
    }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(view, &release);
    }
    // Triggers the item of the window's menus that has the text.
    void TriggerMenuItem(const char* text) {
        for (QAction* action : frame->findChildren<QAction*>()) {
            if (action->text() == QString::fromUtf8(text)) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text;
    }
    static std::string Bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CRecordedMessages messages;
    // A folder of this process's own: the test program's shards run side by side.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quillora-config-window-" + std::to_string(QCoreApplication::applicationPid()));
    CMidiDeviceConfigFrameWnd* frame = nullptr;
    CMidiDeviceConfigView* view = nullptr;
};

TEST_F(ConfigWindowTest, DrawsTheCurrentConfigurationWithTheSelectedRow) {
    view->ScaleToFit();
    ASSERT_EQ(view->GetNodes().size(), 4u); // two ports, each with its device
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_EQ(view->GetSelectedDevice(), synth);
    QImage image(view->viewport()->size(), QImage::Format_RGB32);
    view->viewport()->render(&image);
    const std::string file = std::string(QUILLORA_TEST_OUTPUT) + "/config-window.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    // The selected row is drawn highlighted: some of its pixels are the selection colour.
    int highlighted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            highlighted += image.pixelColor(x, y).blue() > 180 && image.pixelColor(x, y).red() < 80;
    EXPECT_GT(highlighted, 100);
}

TEST_F(ConfigWindowTest, ZoomStepsAndTheirLimits) {
    struct Case {
        bool bIn;
        std::vector<int> zooms;
    } cases[] = {{true, {1250, 1562, 1562}}, {false, {800, 640, 512, 409, 409}}};
    for (const Case& c : cases) {
        CMidiDeviceConfigView fresh;
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.zooms.size(); ++i) {
            fresh.RunCommand(c.bIn ? ID_CONFIG_ZOOM_IN : ID_CONFIG_ZOOM_OUT);
            seen.push_back(fresh.GetZoom());
        }
        EXPECT_EQ(seen, c.zooms);
    }
}

TEST_F(ConfigWindowTest, KeyboardSelectionStopsAtTheEndsAndDevicesMove) {
    const auto& nodes = view->GetNodes();
    ASSERT_EQ(nodes.size(), 4u);
    Press(Qt::Key_Up); // nothing selected: the last node
    EXPECT_EQ(view->GetSelected(), nodes.back());
    Press(Qt::Key_Down); // past the last: nothing
    EXPECT_EQ(view->GetSelected(), nullptr);
    Press(Qt::Key_Down);
    EXPECT_EQ(view->GetSelected(), nodes.front());
    Press(Qt::Key_Up);
    EXPECT_EQ(view->GetSelected(), nullptr);
}

TEST_F(ConfigWindowTest, InternalAndDefaultDevicesAreNotRemoved) {
    const struct {
        CMidiDevice* device;
        const char* message;
    } cases[] = {{synth, CMidiDeviceConfigView::kInternalDevice},
                 {keys, CMidiDeviceConfigView::kDefaultDevice}};
    for (const auto& c : cases) {
        messages.shown.clear();
        for (CDrawMidiConfigNode* pNode : view->GetNodes()) {
            auto* pConnection = dynamic_cast<CMidiDeviceConnection*>(pNode);
            if (pConnection != nullptr && pConnection->m_pDevice == c.device)
                view->Select(pConnection);
        }
        ASSERT_EQ(view->GetSelectedDevice(), c.device);
        Press(Qt::Key_Delete);
        EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
        EXPECT_EQ(manager->FindDeviceByName(c.device->m_strName), c.device);
    }
    // Another default: the keyboard goes, after the question (answered No, then Yes).
    config->SetDefaultOutputDevice(synth);
    messages.shown.clear();
    messages.reply = IDNO;
    Press(Qt::Key_Delete);
    EXPECT_EQ(messages.shown, std::vector<std::string>{CMidiDeviceConfigView::kDeleteDevice});
    ASSERT_NE(manager->FindDeviceByName("Keys"), nullptr);
    messages.reply = IDYES;
    Press(Qt::Key_Delete);
    EXPECT_EQ(manager->FindDeviceByName("Keys"), nullptr);
    EXPECT_EQ(view->GetSelected(), nullptr);
}

TEST_F(ConfigWindowTest, ABackupRestoresTheSameConfigurationFileAndAsksBeforeReplacing) {
    const std::filesystem::path backup = folder / "MidiDevBackup.cfg";
    const std::filesystem::path before = folder / "before.cfg";
    const std::filesystem::path after = folder / "after.cfg";
    ASSERT_TRUE(manager->SaveToFile(before.string()));
    ASSERT_TRUE(view->BackUpTo(backup.string()));
    // A change after the backup, then the restore.
    keys->SetName("Renamed Keys");
    config->SetDefaultOutputDevice(synth);
    ASSERT_TRUE(view->RestoreFrom(backup.string()));
    EXPECT_EQ(view->GetConfig()->GetName(), "Home");
    ASSERT_TRUE(manager->SaveToFile(after.string()));
    EXPECT_EQ(Bytes(before), Bytes(after));
    // The restored model is new: the keyboard is found again by its name.
    CMidiDevice* pKeys = manager->FindDeviceByName("Keys");
    ASSERT_NE(pKeys, nullptr);

    // Replacing the backup asks; No writes nothing.
    const std::string old = Bytes(backup);
    pKeys->SetName("Changed");
    messages.reply = IDNO;
    EXPECT_FALSE(view->BackUpTo(backup.string()));
    EXPECT_EQ(messages.shown.back(), "Do you wish to replace file " + backup.string());
    EXPECT_EQ(Bytes(backup), old);
    // A damaged backup, chosen through the window's Restore command, changes nothing: not
    // the model, not the chosen file.
    const std::filesystem::path bad = folder / "bad.cfg";
    std::ofstream(bad, std::ios::binary) << "not a configuration";
    view->m_chooseFile = [&bad](bool, const std::string&) { return bad.string(); };
    messages.shown.clear();
    TriggerMenuItem("Restore configurations...");
    EXPECT_EQ(messages.shown, std::vector<std::string>{CMidiDeviceConfigView::kCannotRestore});
    EXPECT_NE(manager->FindDeviceByName("Changed"), nullptr);
    EXPECT_EQ(Bytes(bad), "not a configuration");
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.cfg.bad"));
}

// Metronome Setup edits the current configuration while the window stays usable: a restore
// (or deleting the configuration or a device) first closes it with the settings of its
// opening, so that neither its Cancel nor its OK reaches a configuration that went.
TEST_F(ConfigWindowTest, ARestoreOrADeletionClosesTheOpenMetronomeSetupFirst) {
    InstallMidiSetupWindows();
    const std::filesystem::path backup = folder / "MidiDevBackup.cfg";
    ASSERT_TRUE(view->BackUpTo(backup.string()));
    for (const int nWhy : {0, 1}) {
        SCOPED_TRACE(nWhy);
        ASSERT_TRUE(static_cast<bool>(GetMidiSetupWindows().metronomeSetup));
        GetMidiSetupWindows().metronomeSetup(nullptr);
        QPointer<CMetronomeDlg> dialog = CMetronomeDlg::GetOpen();
        ASSERT_FALSE(dialog.isNull());
        ASSERT_TRUE(dialog->isVisible());
        // A change on trial that the closing puts back.
        auto* pLength = qobject_cast<QLineEdit*>(dialog->GetDlgItem(CMetronomeDlg::IDC_LENGTH));
        ASSERT_NE(pLength, nullptr);
        pLength->setText("20");
        if (nWhy == 0) {
            ASSERT_TRUE(view->RestoreFrom(backup.string()));
        } else {
            messages.reply = IDYES;
            view->RunCommand(ID_CONFIG_DELETE);
        }
        EXPECT_EQ(CMetronomeDlg::GetOpen(), nullptr);
        ASSERT_FALSE(dialog.isNull()) << "deleted later";
        EXPECT_FALSE(dialog->isVisible());
        // What still reaches the closed dialog writes nowhere.
        qobject_cast<QAbstractButton*>(dialog->GetDlgItem(IDCANCEL))->click();
        qobject_cast<QAbstractButton*>(dialog->GetDlgItem(IDOK))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
        QV::CMidiDeviceConfig* pCurrent = manager->GetCurrentConfig();
        ASSERT_NE(pCurrent, nullptr);
        EXPECT_EQ(pCurrent->m_nMetronomeLength, 10);
    }
}

TEST_F(ConfigWindowTest, WithoutAConfigurationOnlyTheHintShowsAndScaleToFitGivesOneToOne) {
    manager->SetCurrentConfig(nullptr);
    view->ShowCurrentConfiguration();
    view->RunCommand(ID_CONFIG_ZOOM_IN);
    view->ScaleToFit();
    EXPECT_EQ(view->GetZoom(), 1000);
    EXPECT_TRUE(view->GetNodes().empty());
}

// The window opens where it was closed: its placement is kept under "MidiConfigWindowPos";
// one closed maximised opens maximised over that normal rectangle.
class ConfigWindowPlacementTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    CRecordedMessages messages;
};

TEST_F(ConfigWindowPlacementTest, TheWindowOpensWhereItWasClosed) {
    CQLAppSettings& settings = GetShellSettings();
    const char* kSection = "WindowAndToolBarPositions";
    const char* kKey = "MidiConfigWindowPos";
    settings.WriteProfileString(kSection, kKey, "");
    auto open = [] {
        CMidiDeviceConfigFrameWnd::Open();
        QCoreApplication::processEvents();
        return QPointer<CMidiDeviceConfigFrameWnd>(CMidiDeviceConfigFrameWnd::GetOpen());
    };
    auto close = [](QPointer<CMidiDeviceConfigFrameWnd>& frame) {
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frame.isNull());
    };
    QPointer<CMidiDeviceConfigFrameWnd> frame = open();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->size(), QSize(800, 500)) << "nothing kept yet";
    frame->setGeometry(40, 50, 600, 300);
    close(frame);
    EXPECT_EQ(settings.GetProfileString(kSection, kKey, ""), "0,1,-1,-1,-1,-1,40,50,640,350");

    frame = open();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->geometry(), QRect(40, 50, 600, 300));
    close(frame);

    settings.WriteProfileString(kSection, kKey, "0,3,-1,-1,-1,-1,60,70,560,370");
    frame = open();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->normalGeometry(), QRect(60, 70, 500, 300));
    close(frame);
    EXPECT_EQ(settings.GetProfileString(kSection, kKey, "").substr(0, 4), "0,3,");

    // A kept text that does not parse leaves the window where it opens by default.
    settings.WriteProfileString(kSection, kKey, "40,50");
    frame = open();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->size(), QSize(800, 500));
    close(frame);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
