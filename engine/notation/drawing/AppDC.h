// The application's list of live drawing contexts: what CQLApp::CreateDurevaDC and
// CQLApp::DeleteDurevaDC do, kept here so that the engine and every window can make
// contexts the same way. A context made here stays listed until it is deleted here, so
// that the contexts of a paint that an exception cut short can still be freed.
#pragma once

#include "platform/core/Types.h"

class CDC;

namespace QV {

class CDurevaDC;

// A context over the device context with the saved-state flag set, listed. When the
// music font cannot be had, the status-bar warning "Quillora's Sonorix font could not be
// correctly loaded" is shown and null is returned (an owned device context is deleted).
CDurevaDC* CreateDurevaDC(CDC* dc, int musicFontSize, int zoom, int originX, int originY,
                          BOOL ownsDC);
// Deletes a listed context (null does nothing) and takes it off the list.
void DeleteDurevaDC(CDurevaDC* context);
// Takes a context off the list without deleting it: its new owner deletes it (the
// repagination worker deletes the context it is given).
void ForgetDurevaDC(CDurevaDC* context);
// Deletes every listed context.
void DeleteAllDurevaDCs();
int GetLiveDurevaDCCount();

// Where the warning goes: the application's status bar.
using StatusWarningCallback = void (*)(const char* text);
void SetStatusWarningCallback(StatusWarningCallback callback);

} // namespace QV
