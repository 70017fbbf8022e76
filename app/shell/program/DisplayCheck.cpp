/*
 * Queues Qt's messages while a guard is active, then restores the former handler and replays them
 * in order. A fatal message about the platform plugin instead prints one line and ends the
 * process. A Qt handler is a plain function with no object, so the queue and the former handler
 * are globals under one mutex, and only one guard may be active at a time.
 */
#include "app/shell/program/DisplayCheck.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

std::mutex g_mutex;
QtMessageHandler g_previous = nullptr;
std::vector<HeldMessage> g_held;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt's last word when no window-system plugin could start: a fatal message about the
    // platform plugin, after which it aborts.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        const char* display = std::getenv("DISPLAY");
        std::string line = CDisplayGuard::NoDisplayMessage(display == nullptr ? "" : display);
        line += '\n';
        // Written straight to the descriptor, since _exit flushes no stdio buffers and runs no
        // destructors.
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(1);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (type == QtFatalMsg) {
        // Any other fatal message goes on at once: the process ends after it.
        if (g_previous != nullptr)
            g_previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    // The category is copied because the context is only borrowed for this call.
    g_held.push_back({type, QString::fromUtf8(context.category == nullptr ? "" : context.category),
                      text});
}

} // namespace

std::string CDisplayGuard::NoDisplayMessage(const std::string& display) {
    std::string why = display.empty() ? "DISPLAY is not set"
                                      : "the display \"" + display + "\" cannot be opened";
    return "Quillora needs a graphical display (" + why +
           "); to run it without one, start it under a virtual X server: "
           "xvfb-run -a build/release/app/quillora [file]";
}

CDisplayGuard::CDisplayGuard() : m_bActive(true) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_held.clear();
    g_previous = qInstallMessageHandler(HoldMessage);
}

CDisplayGuard::~CDisplayGuard() {
    Release();
}

void CDisplayGuard::Release() {
    // The destructor calls this again after an explicit release; the flag keeps it from installing
    // the old handler twice.
    if (!m_bActive)
        return;
    m_bActive = false;
    std::vector<HeldMessage> held;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        qInstallMessageHandler(g_previous);
        held = std::move(g_held);
        g_held.clear();
    }
    for (const HeldMessage& m : held) {
        const QByteArray category = m.category.toUtf8();
        // The context keeps only the pointer, so category must outlive the output call. File, line
        // and function were not held.
        QMessageLogContext context(nullptr, 0, nullptr,
                                   category.isEmpty() ? nullptr : category.constData());
        qt_message_output(m.type, context, m.text);
    }
}
