#include "platform/ui/IdlePass.h"

#include "platform/ui/UiException.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QThread>
#include <QTimer>

struct CIdlePass::Impl {
    Handler handler;
    LONG count = 0;
    bool more = false; // the last step asked for more
    bool inStep = false;
    QObject owner;
    QTimer again; // wakes the loop for the next step while more is asked
    QMetaObject::Connection hook;
};

CIdlePass::CIdlePass(Handler handler) : m_impl(std::make_unique<Impl>()) {
    m_impl->handler = std::move(handler);
    m_impl->again.setSingleShot(true);
    m_impl->again.setInterval(0);
}

CIdlePass::~CIdlePass() {
    Stop();
}

void CIdlePass::Start() {
    if (m_impl->hook)
        return;
    QAbstractEventDispatcher* dispatcher =
        QAbstractEventDispatcher::instance(QThread::currentThread());
    if (dispatcher == nullptr)
        return;
    Impl* impl = m_impl.get();
    m_impl->hook = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                    &m_impl->owner, [this, impl] {
                                        // A pass that was not asked for by the last step
                                        // follows other events: it starts from 0.
                                        if (!impl->more)
                                            impl->count = 0;
                                        RunOnce();
                                    });
}

void CIdlePass::Stop() {
    if (m_impl->hook)
        QObject::disconnect(m_impl->hook);
    m_impl->hook = {};
    m_impl->again.stop();
}

BOOL CIdlePass::RunOnce() {
    Impl* impl = m_impl.get();
    if (impl->inStep || !impl->handler)
        return FALSE;
    impl->inStep = true;
    BOOL more = FALSE;
    // The pass runs from the event dispatcher, outside any event: it is guarded on its own.
    const bool bReturned =
        RunGuarded(&impl->owner, nullptr, [&] { more = impl->handler(impl->count); });
    impl->inStep = false;
    if (!bReturned)
        more = FALSE;
    impl->more = more != FALSE;
    if (impl->more) {
        ++impl->count;
        impl->again.start();
    } else {
        impl->count = 0;
    }
    return more;
}
