/*
 * Keeps one hook table, built on first use, so load-time registrars can run in any order.
 */
#include "engine/song/runtime/EngineHooks.h"

namespace QV {

EngineHooks& GetEngineHooks() {
    static EngineHooks hooks;
    return hooks;
}

} // namespace QV
