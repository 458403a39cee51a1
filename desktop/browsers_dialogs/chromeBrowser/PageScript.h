#pragma once
// The script every top document runs before its own. Business pages find in it the web channel's
// client, the bridge object orvantel_client_js_api, window.external, the monitor control
// window.Vigilox_MFC (with the event "Vigilox_MFC" when it is ready), and the double-click listener;
// other pages find nothing.

#include <QString>

// Calls that answer at once travel as a prompt whose text starts with this.
extern const char* const kPagePromptPrefix;

QString PageScriptSource();
