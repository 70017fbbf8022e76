/*
 * Keeps the one shared hook table, built with every hook empty on first call.
 */
#include "app/view/ViewToolHooks.h"

CViewToolHooks& ViewToolHooks() {
    static CViewToolHooks hooks;
    return hooks;
}
