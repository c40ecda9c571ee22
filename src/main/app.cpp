#include "main/app.h"

#include <cstdlib>
#include <string_view>

#include "base/gofmt.h"
#include "base/log.h"
#include "config/settings.h"
#include "frontend/frontend.h"
#include "main/close_confirmation.h"
#include "main/window_placement.h"

namespace kavrilo::app {

namespace {

base::Error notAvailable(std::string_view what) {
  return base::Error(std::string(what) + " não está disponível nesta versão");
}

// A method without arguments, wrapped for the bridge.
template <class F>
platform::shell::Method noArgs(F&& f) {
  return [f = std::forward<F>(f)](const std::string&) { return f(); };
}

}  // namespace

std::string WindowTitle() {
  return base::gofmt::sprintf("Kavrilo ORVANTE (GUI) - Versão %s (%s)", config::ClientVersion,
                              platform::shell::PlatformName());
}

platform::shell::Options App::WindowOptions(bool automation) {
  platform::shell::Options options{
      .Title = WindowTitle(),
      .Width = kWindowWidth,
      .Height = kWindowHeight,
      .Background = {.Red = 248, .Green = 249, .Blue = 250, .Alpha = 1},
      .ResourceRoot = frontend::kResourceRoot,
      .OnStartup = [this](platform::shell::Context& ctx) { Startup(ctx); },
      .OnDomReady = [this](platform::shell::Context& ctx) { DomReady(ctx); },
      .OnBeforeClose = [this](platform::shell::Context& ctx) { return OnBeforeClose(ctx); },
      .Automation = automation,
  };
  options.Methods = {
      {"RunFullDiagnostics", noArgs([this] { return RunFullDiagnostics(); })},
      {"GetStubReport", noArgs([this] { return GetStubReport(); })},
      {"IsStubMode", noArgs([this] {
         return base::Outcome<std::string>{IsStubMode() ? "true" : "false", {}};
       })},
      {"FormatReportToString",
       [this](const std::string& args) { return FormatReportToString(args); }},
      {"ApplyUpdate", noArgs([this] {
         return base::Outcome<std::string>{"null", ApplyUpdate()};
       })},
  };
  return options;
}

void App::Startup(platform::shell::Context& ctx) { ctx_ = &ctx; }

void App::DomReady(platform::shell::Context& ctx) { PlaceWindow(ctx); }

bool App::OnBeforeClose(platform::shell::Context& ctx) { return ConfirmClose(ctx); }

base::Outcome<std::string> App::RunFullDiagnostics() {
  return {{}, notAvailable("a execução do diagnóstico")};
}

base::Outcome<std::string> App::GetStubReport() {
  return {{}, notAvailable("o relatório de demonstração")};
}

bool App::IsStubMode() const {
  const char* value = std::getenv("KAVRILO_STUB_MODE");
  return value && std::string_view(value) == "true";
}

base::Outcome<std::string> App::FormatReportToString(const std::string&) {
  return {{}, notAvailable("o relatório detalhado")};
}

base::Error App::ApplyUpdate() {
  base::LogLine("GUI: Utilizador iniciou a atualização opcional...");
  base::Error err = notAvailable("a atualização");
  base::Logf("GUI ERRO: Falha ao aplicar atualização opcional: %v", err);
  return err;
}

}  // namespace kavrilo::app
