// Menu items take their state from update handlers when their menu opens; commands go to
// the active view, its document, the frame and the application, in that order.
#include "UiTestApp.h"

#include "platform/ui/CommandRouter.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>

#include <memory>
#include <string>
#include <vector>

namespace {

// Handlers append their target's name here, so a test can check who ran and also that nobody else
// did. It is shared by the tests and has to be cleared before each new check.
std::vector<std::string> g_handledBy;

constexpr UINT kViewOnly = 100;   // handled by the view
constexpr UINT kDocOnly = 101;    // handled by the document
constexpr UINT kEverywhere = 102; // handled by view, document and frame: the view wins
constexpr UINT kFrameOnly = 103;
constexpr UINT kUnhandled = 104;
constexpr UINT kChecked = 105; // update handler checks it
constexpr UINT kDisabledByUpdate = 106;
constexpr UINT kRenamed = 107;
constexpr UINT kStatusPane = 108;

class CRoutingView : public CView {
public:
    CRoutingView() {
        OnCommand(kViewOnly, [] { g_handledBy.push_back("view"); });
        OnCommand(kEverywhere, [] { g_handledBy.push_back("view"); });
    }
};

// The toggle command and its update handler share m_bOn: running kChecked flips the flag, and the
// menu shows the change at the next update, not at once.
class CRoutingDoc : public CDocument {
public:
    CRoutingDoc() {
        OnCommand(kDocOnly, [] { g_handledBy.push_back("document"); });
        OnCommand(kEverywhere, [] { g_handledBy.push_back("document"); });
        OnUpdateCommandUI(kChecked, [this](CCmdUI* ui) { ui->SetCheck(m_bOn ? 1 : 0); });
        OnCommand(kChecked, [this] { m_bOn = !m_bOn; });
    }
    bool m_bOn = true;
};

class CRoutingFrame : public CMDIFrameWnd {
public:
    CRoutingFrame() {
        OnCommand(kFrameOnly, [] { g_handledBy.push_back("frame"); });
        OnCommand(kEverywhere, [] { g_handledBy.push_back("frame"); });
        // A command handler is present on purpose: without it the item would be disabled for lack
        // of a handler, and the test could not see the effect of the update handler.
        OnCommand(kDisabledByUpdate, [] { g_handledBy.push_back("frame"); });
        OnUpdateCommandUI(kDisabledByUpdate, [](CCmdUI* ui) { ui->Enable(FALSE); });
        OnUpdateCommandUI(kRenamed,
                          [](CCmdUI* ui) { ui->SetText("Stop recording\tCtrl + Space"); });
        OnUpdateCommandUI(kStatusPane, [this](CCmdUI* ui) {
            // The number rises with each update, so the pane's text shows how many updates have
            // run.
            ui->SetText("page " + std::to_string(++m_nPaneUpdates));
        });
    }
    int m_nPaneUpdates = 0;
};

// Builds one frame with one open document, its child window and its view, the full chain that a
// command travels. Creating it first makes sure the application exists, since Qt widgets cannot be
// constructed before it.
struct RoutingWorld {
    RoutingWorld() {
        TestApp();
        frame = new CRoutingFrame;
        TestApp().m_pMainWnd = frame;
        auto* tmpl = new CMultiDocTemplate(
            129, "\nSong\nSong\nSong File\n.tst\n\n", [] { return new CRoutingDoc; },
            [] { return new CMDIChildWnd; }, [] { return new CRoutingView; });
        manager = std::make_unique<CDocManager>();
        manager->AddDocTemplate(tmpl);
        // A null path makes a new, untitled document. The cast holds because this template's
        // factory returns a CRoutingDoc.
        doc = static_cast<CRoutingDoc*>(tmpl->OpenDocumentFile(nullptr));
        g_handledBy.clear();
    }
    // The manager goes first, while the frame still exists, and the application's pointer is
    // cleared before the frame is deleted so it never dangles. No event loop runs between tests,
    // so deferred deletions are sent by hand; otherwise old windows would linger into the next
    // test.
    ~RoutingWorld() {
        manager.reset();
        TestApp().m_pMainWnd = nullptr;
        delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CRoutingFrame* frame;
    std::unique_ptr<CDocManager> manager;
    CRoutingDoc* doc;
};

} // namespace

TEST(CommandRoutingTest, CommandsGoToTheFirstTargetThatHandlesThem) {
    RoutingWorld world;
    ASSERT_NE(world.doc, nullptr);
    struct Case {
        UINT id;
        const char* handler; // empty: nobody
    } cases[] = {
        {kViewOnly, "view"},   {kDocOnly, "document"}, {kEverywhere, "view"},
        {kFrameOnly, "frame"}, {ID_FILE_NEW, "app"},   {kUnhandled, ""},
    };
    for (const Case& c : cases) {
        // Without this the entries of earlier cases would add up and the size check below would
        // fail.
        g_handledBy.clear();
        BOOL handled = world.frame->GetRouter().Execute(c.id);
        std::string expected = c.handler;
        if (expected == "app") {
            // The application's own new-file command: no test target records it.
            EXPECT_TRUE(handled) << "command " << c.id;
            EXPECT_TRUE(g_handledBy.empty()) << "command " << c.id;
            continue;
        }
        // Execute reports whether a target took the command, so the result must be false for
        // kUnhandled and true for the others.
        EXPECT_EQ(handled != FALSE, !expected.empty()) << "command " << c.id;
        // For kEverywhere three handlers are registered, yet exactly one entry, "view", may
        // appear: routing stops at the first target that handles the command.
        ASSERT_EQ(g_handledBy.size(), expected.empty() ? 0u : 1u) << "command " << c.id;
        if (!expected.empty()) {
            EXPECT_EQ(g_handledBy.front(), expected) << "command " << c.id;
        }
    }
}

TEST(CommandRoutingTest, MenuItemsEnableAndCheckThroughUpdateHandlersWhenTheMenuOpens) {
    RoutingWorld world;
    CCommandRouter& router = world.frame->GetRouter();
    QMenu menu;
    // Ties the menu's opening to the update handlers; the items added below are refreshed by it.
    router.WatchMenu(&menu);
    QAction* viewItem = router.AddMenuItem(&menu, kViewOnly, "View command");
    QAction* unhandled = router.AddMenuItem(&menu, kUnhandled, "Nobody");
    QAction* checked = router.AddMenuItem(&menu, kChecked, "Checked");
    QAction* disabled = router.AddMenuItem(&menu, kDisabledByUpdate, "Disabled");
    QAction* renamed = router.AddMenuItem(&menu, kRenamed, "Start recording");

    // Fires the signal Qt emits before a menu opens, so the items update without a popup on the
    // screen.
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    EXPECT_TRUE(viewItem->isEnabled());   // a handler and no update handler
    EXPECT_FALSE(unhandled->isEnabled()); // no handler anywhere
    EXPECT_TRUE(checked->isChecked());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(renamed->text().toStdString(), "Stop recording\tCtrl + Space");

    // The item runs its command; the next opening shows the new state.
    checked->trigger();
    // m_bOn started as true, so one trigger leaves it false, and the next opening removes the
    // check mark.
    EXPECT_FALSE(world.doc->m_bOn);
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    EXPECT_FALSE(checked->isChecked());

    // Without the document (its window closed) the document's items are disabled.
    world.doc->OnCloseDocument();
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    // The view goes with its document, so both items have lost their handlers and neither has a
    // target left.
    EXPECT_FALSE(checked->isEnabled());
    EXPECT_FALSE(viewItem->isEnabled());
}

TEST(CommandRoutingTest, StatusPanesAndToolbarButtonsUpdateOnTheIdlePass) {
    RoutingWorld world;
    CCommandRouter& router = world.frame->GetRouter();
    QLabel pane;
    router.AddStatusPane(kStatusPane, &pane);
    router.AddIdleAction(kDisabledByUpdate);
    // Enabled by hand first, so the disabled state seen after the idle pass must come from the
    // update handler.
    router.Action(kDisabledByUpdate)->setEnabled(true);
    EXPECT_TRUE(TestApp().OnIdle(0) == FALSE);
    // The counter started at 0, so "page 1" means exactly one update. The same text after
    // OnIdle(1) proves that the later step ran no second one.
    EXPECT_EQ(pane.text().toStdString(), "page 1");
    EXPECT_FALSE(router.Action(kDisabledByUpdate)->isEnabled());
    TestApp().OnIdle(1); // later idle steps leave the items alone
    EXPECT_EQ(pane.text().toStdString(), "page 1");
}

TEST(CommandRoutingTest, PostedCommandsRunOnALaterPassOfTheLoop) {
    RoutingWorld world;
    world.frame->GetRouter().Post(kFrameOnly);
    // Post only queues the command; nothing may run until the event loop gets its turn.
    EXPECT_TRUE(g_handledBy.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(g_handledBy.size(), 1u);
    EXPECT_EQ(g_handledBy.front(), "frame");
    // The same through the frame's handle, as another thread posts it.
    g_handledBy.clear();
    // The message is posted to the frame but carries a command of the view, so a posted command
    // has to pass through the same routing as a direct one.
    EXPECT_TRUE(PostMessage(world.frame->GetSafeHwnd(), WM_COMMAND, kViewOnly, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(g_handledBy, std::vector<std::string>{"view"});
}
