#pragma once

namespace kavrilo::platform::shell {

// WebKit opens a remote inspector (WEBKIT_INSPECTOR_SERVER,
// WEBKIT_INSPECTOR_HTTP_SERVER and the other WEBKIT_INSPECTOR* variables)
// to whoever set them in the environment: anyone who reaches that port can
// drive the page and its bridge to the controller. Only a window opened for
// automation (WebDriver attaches through the inspector) keeps them; for any
// other window they are removed from this process's environment, so neither
// the web context nor its child processes see them. Call it on the window's
// thread before the web context is made.
void KeepInspectorVariablesOnlyForAutomation(bool automation);

}  // namespace kavrilo::platform::shell
