// Gives the score view's measure and staff commands their dialogs: the view asks through
// requests that this library answers with its dialogs (the view's library stands below it).
#pragma once

void InstallViewDialogs();
