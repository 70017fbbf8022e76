// Process-wide state of the undo library: the current manager and the module whose string
// table names transactions given by id. Used on the user-interface thread only.
#pragma once

#include "platform/core/Types.h"

#include <string>

class CUndoManager;

// Keeps the module instance (an opaque handle; null means the program itself) and clears
// the current manager.
void UndoInit(void* hModule);
// The module kept by UndoInit.
void* GetUndoModule();

// The manager that objects made with the default CUndoObj constructor record into.
void SetCurrentUndoManager(CUndoManager* pManager);
CUndoManager* GetCurrentUndoManager();

// The text of a string-table id for a transaction name, at most 255 characters. The program
// has one string table, which serves every module. Answers the length, or 0 (with an empty
// text) when there is no such string.
int UndoLoadString(UINT nId, std::string& text);
