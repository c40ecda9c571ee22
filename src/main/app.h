#pragma once

#include <string>

#include "base/error.h"
#include "platform/shell/shell.h"

namespace kavrilo::app {

// The window's controller: what the page can call, and what happens at
// start-up, when the page is ready and before the window closes.
class App {
 public:
  // The window's options with this controller bound: title, size, colour,
  // the embedded page, the callbacks and the page's methods. The App must
  // outlive the window.
  platform::shell::Options WindowOptions(bool automation);

  void Startup(platform::shell::Context& ctx);
  void DomReady(platform::shell::Context& ctx);
  bool OnBeforeClose(platform::shell::Context& ctx);

  base::Outcome<std::string> RunFullDiagnostics();
  base::Outcome<std::string> GetStubReport();
  bool IsStubMode() const;
  base::Outcome<std::string> FormatReportToString(const std::string& reportJSON);
  base::Error ApplyUpdate();

 private:
  platform::shell::Context* ctx_ = nullptr;
};

// "Kavrilo ORVANTE (GUI) - Versão <version> (<platform>)".
std::string WindowTitle();

}  // namespace kavrilo::app
