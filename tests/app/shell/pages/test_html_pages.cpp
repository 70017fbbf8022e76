#include "app/shell/pages/HtmlPages.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/pages/HtmlView.h"
#include "app/shell/pages/PagePictures.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "tests/app/shell/ShellTestFolders.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLORA_PAGES_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app =
        QApplication::instance() != nullptr ? qobject_cast<QApplication*>(QApplication::instance())
                                            : new QApplication(argc, argv);
    return *app;
}

void SavePicture(QWidget& widget, const char* name) {
    const QString path = QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QLatin1Char('/') +
                         QLatin1String(name);
    EXPECT_TRUE(widget.grab().save(path)) << name;
}

// The page's HTML, byte for byte: the rows after one blank line each, a sized and an unsized
// image, a substitution, CRLF lines, and a last row without its description left out.
TEST(HtmlPage, IsBuiltByteForByteFromItsPageText) {
    EXPECT_EQ(BuildHtmlPage(Fixture("page.txt"), "ignored$Mark.gif=Checked.gif$Other=x$noequals$Late=y"),
              Fixture("page.html"));
    // The substitutions end at a piece without '=': "Late" is no longer one of them.
    const std::string text = "T\nI\n\nL\n$Late\nH\nD\n";
    EXPECT_NE(BuildHtmlPage(text, "$noequals$Late=y").find("src='RES:Late' width='48' height='48'"),
              std::string::npos);
    // Every built-in page has its text and ends with the Return row.
    for (UINT nPage : {kTechnicalSupportPage, kFindMidiFilesPage, kErrorReportPage,
                       kLatestUpdatePage, kBrowserChoicePage}) {
        const std::string html = BuildHtmlPage(LoadHtmlViewText(nPage), "");
        EXPECT_NE(html.find("<a href='Return'><img src='RES:Return.gif' width='48' height='48'>"),
                  std::string::npos)
            << nPage;
    }
    EXPECT_NE(BuildHtmlPage(LoadHtmlViewText(kFindMidiFilesPage), "")
                  .find("<img src='RES:WebSite.gif' width='45' height='45'>"),
              std::string::npos);
}

TEST(HtmlPage, LinkNamesGiveTheirCommands) {
    const struct {
        const char* link;
        UINT command;
    } cases[] = {
        {"Return", 35027}, {"Forum", 43702}, {"KnowledgeBase", 43703}, {"UsersGuide", 32820},
        {"Web Site FAQ", 35025}, {"SupportViaEmail", 35026}, {"VisitOurWebSite", 35032},
        {"ReceiveProductAnnouncements", 35033}, {"User's Guide", 43704}, {"Survey", 35035},
        {"FindMidiFiles", 35037}, {"OK", 35027}, {"Exit", 35027},
        {"How to Send Automated Error Report", 43715}, {"DownloadDbgHelpInfo", 43718},
        {"CheckForLatestUpdate", 43868}, {"UseBuiltInBrowser", 43854},
        {"UseExternalBrowser", 43873}, {"SetUpInternetBrowser", 43874}, {"LearnMore", 43869},
        // Any other name, and names in another case: the help contents.
        {"Help", 32820}, {"return", 32820}, {"", 32820},
    };
    App();
    for (const auto& c : cases) {
        EXPECT_EQ(CQLHtmlView::CommandFromLinkName(c.link), c.command) << c.link;
        // The name comes back from the clicked link's address as the page wrote it.
        EXPECT_EQ(CPageBrowser::LinkNameFromUrl(QUrl(QString::fromUtf8(c.link))), c.link);
    }
    EXPECT_EQ(CPageBrowser::LinkNameFromUrl(QUrl(QStringLiteral("OpenFile:12"))), "OpenFile:12");
}

// A view that records the command no window handles, to see a click arrive as a command.
class RecordingHtmlView : public CQLHtmlView {
public:
    RecordingHtmlView() {
        OnCommand(ID_HTML_LEARN_MORE, [this] { ++m_nLearnMore; });
    }
    int m_nLearnMore = 0;
};

TEST(HtmlPage, TheViewCentresItsPageAndAClickPostsTheCommand) {
    App();
    RecordingHtmlView view;
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(view.BuildPage(kTechnicalSupportPage, "", FALSE));
    EXPECT_EQ(view.GetBrowser()->geometry(), QRect(150, 0, 700, 600));
    view.BuildPageFromText(LoadHtmlViewText(kTechnicalSupportPage), "", TRUE);
    EXPECT_EQ(view.GetBrowser()->geometry(), QRect(0, 0, 1000, 600));
    view.BuildPageFromText(LoadHtmlViewText(kTechnicalSupportPage), "", FALSE);
    view.resize(640, 480);
    EXPECT_EQ(view.GetBrowser()->geometry(), QRect(0, 0, 640, 480));
    view.resize(1000, 600);
    EXPECT_EQ(view.GetBrowser()->geometry(), QRect(150, 0, 700, 600));
    EXPECT_FALSE(view.BuildPage(1, "", FALSE));

    // The click is posted: the command runs once the event loop turns.
    emit view.GetBrowser()->anchorClicked(QUrl(QStringLiteral("LearnMore")));
    EXPECT_EQ(view.m_nLearnMore, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_nLearnMore, 1);

    // The browser choice page, full width, with its check mark.
    view.BuildPage(kBrowserChoicePage,
                   "$UseBuiltBrowser.gif=Checked.gif$UseExternalBrowser.gif=Unchecked.gif", TRUE);
    EXPECT_NE(view.GetPageHtml().find("<a href='UseBuiltInBrowser'><img src='RES:Checked.gif'"),
              std::string::npos);
    SavePicture(view, "html_page_2181.png");
    view.BuildPage(kFindMidiFilesPage, "", FALSE);
    SavePicture(view, "html_page_2161.png");
}

std::vector<std::string> RecentFixture() {
    std::vector<std::string> files;
    std::istringstream in(Fixture("start-page-recent.txt"));
    for (std::string line; std::getline(in, line);)
        files.push_back(line);
    return files;
}

TEST(StartPage, ListsFiveOfSevenRecentFilesEscaped) {
    const std::vector<std::string> recent = RecentFixture();
    ASSERT_EQ(recent.size(), 7u);
    EXPECT_EQ(FillStartPage(LoadFrontPanelText(kStartPage), recent),
              Fixture("start-page-7-recent.html"));
    // Without recent files: neither the list nor the placeholder.
    const std::string empty = FillStartPage(LoadFrontPanelText(kStartPage), {});
    EXPECT_EQ(empty.find("$MostRecentlyOpenedFiles"), std::string::npos);
    EXPECT_EQ(empty.find("-- OR --"), std::string::npos);
    EXPECT_EQ(empty.find("OpenFile:"), std::string::npos);
}

TEST(StartPage, LinksOpenRecentFilesAndRunActions) {
    App();
    std::vector<UINT> commands;
    std::vector<std::string> opened;
    QWidget parent;
    auto* page = new CFrontPanelWnd(&parent, [&commands](UINT nID) { commands.push_back(nID); });
    std::vector<std::string> recent = RecentFixture();
    page->m_recentFiles = [&recent] { return recent; };
    page->m_openFile = [&opened](const std::string& path) { opened.push_back(path); };
    page->resize(1000, 700);
    page->CreateControl();
    EXPECT_EQ(page->GetBrowser()->geometry(), QRect(0, 0, 780, 700));
    EXPECT_EQ(page->GetPageHtml(), Fixture("start-page-7-recent.html"));
    parent.resize(1000, 700);
    parent.show();
    SavePicture(*page, "start_page.png");

    // The recent files: "OpenFile:3" with three files opens nothing.
    page->OnLink("OpenFile:1");
    recent.resize(3);
    page->Reload();
    page->OnLink("OpenFile:3");
    page->OnLink("OpenFile:2");
    EXPECT_EQ(opened, (std::vector<std::string>{RecentFixture()[1], RecentFixture()[2]}));
    // Table links run after the click has returned; an unknown name does nothing.
    page->OnLink("CreateNewSong");
    page->OnLink("OpenMIDIOnComputer");
    page->OnLink("OpenBrevixFileOnComputer");
    page->OnLink("DeviceSetup");
    page->OnLink("NoSuchLink");
    EXPECT_TRUE(commands.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<UINT>{57600, 57601, 57601, 33885}));
    // A click on the page's link reaches the same handling.
    emit page->GetBrowser()->anchorClicked(QUrl(QStringLiteral("OpenFile:0")));
    EXPECT_EQ(opened.back(), RecentFixture()[0]);
}

// The start page's web links: each address is a setting of its own (the program's MIDI-files
// search page, the MIDI-files address, the web site and its forum), all opened in the web
// view captioned with the program's web-site caption; without the search page's own setting
// its link takes the MIDI-files address.
TEST(StartPage, WebLinksOpenTheirOwnAddressesCaptionedAsTheProgramsSite) {
    App();
    ShellTestFolders folders;
    struct Opened {
        std::string address;
        bool bInternal;
        UINT nCaption;
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened;
    HtmlPageServices& services = GetHtmlPageServices();
    const auto kept = services.openAddress;
    services.openAddress = [&opened](const std::string& address, bool bInternal, UINT nCaption) {
        opened.push_back({address, bInternal, nCaption});
    };
    CQLAppSettings& settings = GetShellSettings();
    const std::string keptMidiFiles = settings.m_strMidiFilesURL;
    settings.m_strMidiFilesURL = "https://tunes.example/midi";
    const std::string machine = folders.Base() + "/system/Quillora/LocalMachine.conf";
    QWidget parent;
    auto* page = new CFrontPanelWnd(&parent, [](UINT) {});
    page->m_recentFiles = [] { return std::vector<std::string>(); };
    const char* const links[] = {"SearchBrevitoneWebSiteForMidiFiles",
                                 "SearchSponsorWebSiteForMidiFiles", "VisitWebSite", "Forum"};
    for (const bool bSearchSetting : {true, false}) {
        std::filesystem::create_directories(folders.Base() + "/system/Quillora");
        std::ofstream(machine) << (std::string("[Software\\Quillora]\nWebSiteURL=https://quillora.example/\n") +
                                    (bSearchSetting ? "MidiFilesSearchURL=https://quillora.example/search\n" : ""));
        opened.clear();
        for (const char* link : links)
            page->OnLink(link);
        QCoreApplication::processEvents();
        const std::string search =
            bSearchSetting ? "https://quillora.example/search" : "https://tunes.example/midi";
        EXPECT_EQ(opened, (std::vector<Opened>{{search, true, 62255},
                                               {"https://tunes.example/midi", true, 62255},
                                               {"https://quillora.example", true, 62255},
                                               {"https://quillora.example/forum.htm", true, 62255}}))
            << bSearchSetting;
    }
    settings.m_strMidiFilesURL = keptMidiFiles;
    services.openAddress = kept;
}

// The pages' pictures are drawn: each name of the pages has a picture of its own (none is
// the lettered tile of an unknown name, no two alike), the logo is wide; a sheet of them all
// is kept to be looked at.
TEST(PagePictures, EachPageImageHasAPictureOfItsOwn) {
    App();
    const char* const names[] = {
        "Return.gif",        "UsersGuide.gif",    "Forum.gif",     "KnowledgeBase.gif",
        "SupportViaEmail.gif", "InternetMusic.gif", "WebSite.gif", "CheckForLatestUpdate.gif",
        "FileNew.gif",       "FileOpen.gif",      "Help.gif",      "Checked.gif",
        "Unchecked.gif",
    };
    std::vector<QImage> drawn;
    for (const char* name : names) {
        const QImage image = DrawPagePicture(QString::fromLatin1(name));
        EXPECT_EQ(image.size(), QSize(48, 48)) << name;
        EXPECT_NE(image, DrawPagePicture(QString::fromLatin1(name).left(1) + "Unknown.gif"))
            << name << " is drawn, not a tile";
        for (const QImage& other : drawn)
            EXPECT_NE(image, other) << name;
        drawn.push_back(image);
    }
    const QImage logo = DrawPagePicture(QStringLiteral("TunewrightLogoOnFrontPanel.gif"));
    EXPECT_EQ(logo.size(), QSize(200, 96));
    QImage sheet(8 + 56 * 7, 8 + 56 * 2 + 104, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (size_t i = 0; i < drawn.size(); ++i)
        painter.drawImage(QPoint(8 + 56 * int(i % 7), 8 + 56 * int(i / 7)), drawn[i]);
    painter.drawImage(QPoint(8, 8 + 56 * 2), logo);
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromUtf8(QUILLORA_TEST_OUTPUT) + "/page_pictures.png"));
}

// What a reader sees of each built-in page and help page (its text and its title) names the
// program Quillora and no other product; the files keep their stored names.
TEST(PageTexts, EveryBuiltInAndHelpPageNamesTheProgramQuillora) {
    const char* const kOtherNames[] = {"Brevix", "Brevitone", "Tunewright"};
    std::vector<std::pair<std::string, std::string>> pages; // name, HTML
    pages.emplace_back("start page", FillStartPage(LoadFrontPanelText(kStartPage), {}));
    for (UINT nPageId : {2161u, 2163u, 2174u, 2181u, 404u})
        pages.emplace_back("page " + std::to_string(nPageId),
                           BuildHtmlPage(LoadHtmlViewText(nPageId), ""));
    const QDir help(QString::fromStdString(GetHelpFolder()));
    for (const QString& name : help.entryList({QStringLiteral("*.htm")}, QDir::Files)) {
        std::ifstream in(help.filePath(name).toStdString(), std::ios::binary);
        pages.emplace_back(name.toStdString(), std::string(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>()));
    }
    ASSERT_GT(pages.size(), 10u);
    for (const auto& [name, html] : pages) {
        // What a reader sees: the text between the tags, the title's among it (the tags'
        // addresses and ids keep their stored names).
        const QString seen =
            QString::fromUtf8(html.c_str()).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        for (const char* other : kOtherNames)
            EXPECT_FALSE(seen.contains(QLatin1String(other))) << name << ": " << other;
    }
}

} // namespace
