// The idle pass: when the event loop is about to wait, the handler runs with a count that
// starts at 0; while it answers TRUE (more idle work) it runs again, after the events that
// came meanwhile, with the count raised. Once it answered FALSE it runs again the next
// time the loop has handled events and is about to wait, from 0.
#pragma once

#include "platform/core/Types.h"

#include <functional>
#include <memory>

class CIdlePass {
public:
    using Handler = std::function<BOOL(LONG lCount)>;
    explicit CIdlePass(Handler handler);
    ~CIdlePass();
    CIdlePass(const CIdlePass&) = delete;
    CIdlePass& operator=(const CIdlePass&) = delete;

    // Hooks the pass to the current thread's event loop (the user-interface thread).
    void Start();
    void Stop();
    // Runs one idle step now with the current count (tests; nested loops).
    BOOL RunOnce();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
