/*
 * Tests the window's placement, its command line, the question asked before closing and the
 * options the application hands to the shell. A fake shell context takes the place of a real
 * window: each test loads it with the screens or the answer to return, runs the code and then
 * reads what was asked of it. Log output is captured where the message is part of the expected
 * result. Most tests are tables whose rows run in a loop, with a trace that names the failing row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "main/app.h"
#include "main/close_confirmation.h"
#include "main/window_arguments.h"
#include "main/window_placement.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace kavrilo::app {
namespace {

using platform::shell::Screen;

// A window that records what the controller asks of it.
class FakeWindow : public platform::shell::Context {
 public:
  // Set by a test before the call; the overrides below hand them back unchanged, errors included.
  base::Outcome<std::vector<Screen>> screens;
  base::Outcome<std::string> answer;
  std::vector<platform::shell::MessageDialog> dialogs;
  // Empty until the setter is called, so a test can tell "never moved" or "never resized" from any
  // real value.
  std::optional<std::pair<int, int>> position;
  std::optional<std::pair<int, int>> size;

  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& d) override {
    dialogs.push_back(d);
    return answer;
  }
  void Quit() override {}
  base::Outcome<std::vector<Screen>> Screens() override { return screens; }
  void SetPosition(int x, int y) override { position = {x, y}; }
  void SetSize(int width, int height) override { size = {width, height}; }
  void Emit(std::string_view, std::string) override {}
};

// With a work area 1850 wide that starts at 70, 32, the window goes to X = 70 + (1850 - 920) / 2 =
// 535 and Y = 32 + 100 = 132. A width of 1921 leaves 1001 free pixels, and integer division puts
// the window at 500, just as for 1920.
TEST(PlaceWindowTest, ChoosesTheScreenCentresAndFits) {
  using Pos = std::optional<std::pair<int, int>>;
  const struct {
    const char* name;
    base::Outcome<std::vector<Screen>> screens;
    Pos wantPosition;
    Pos wantSize;  // none: the window keeps its 920 by 680
    const char* log;
  } cases[] = {
      {"primary 1920", {{{false, 1280, 800}, {true, 1920, 1080}}, {}}, Pos{{500, 100}}, {}, ""},
      {"odd width rounds toward zero", {{{true, 1921, 1080}}, {}}, Pos{{500, 100}}, {}, ""},
      {"no primary: first screen",
       {{{false, 1280, 800}, {false, 1920, 1080}}, {}},
       Pos{{180, 100}},
       {},
       ""},
      {"the work area leaves out a top panel and a dock",
       {{{true, 1920, 1080, {70, 32, 1850, 1048}}}, {}},
       Pos{{535, 132}},
       {},
       ""},
      {"a work area on a second screen",
       {{{true, 1280, 800, {1920, 0, 1280, 800}}}, {}},
       Pos{{2100, 100}},
       {},
       ""},
      {"1024 by 600: moved up, as high as the screen",
       {{{true, 1024, 600}}, {}},
       Pos{{52, 0}},
       Pos{{920, 600}},
       ""},
      {"short but tall enough for part of the margin",
       {{{true, 1280, 720}}, {}},
       Pos{{180, 40}},
       {},
       ""},
      {"narrower than the window: as wide as the screen",
       {{{true, 800, 600}}, {}},
       Pos{{0, 0}},
       Pos{{800, 600}},
       ""},
      {"no screen", {{}, {}}, std::nullopt, std::nullopt, "Nenhuma tela detectada."},
      {"error",
       {{}, base::Error("sem display")},
       std::nullopt,
       std::nullopt,
       "Erro ao obter informações da tela: sem display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed before PlaceWindow runs, since that is when the message is logged.
    testing::LogCapture log;
    FakeWindow window;
    window.screens = c.screens;
    PlaceWindow(window);
    EXPECT_EQ(window.position, c.wantPosition);
    // An empty wantSize demands that SetSize was not called at all, not merely that the size
    // stayed the same.
    EXPECT_EQ(window.size, c.wantSize);
    // An empty text means that the log is not checked, not that it must be empty.
    if (*c.log) {
      EXPECT_TRUE(log.contains(c.log));
    }
  }
}

// Each error text is only a part of the message, so the list of subcommands at its end is not tied
// down here. The last row expects the escape character spelled out as \x1b, which the %q format
// does.
TEST(WindowArgumentsTest, OpensAutomatesOrAnswersTheVersion) {
  const struct {
    std::vector<std::string> args;
    bool automation, version;
    const char* error;
  } cases[] = {
      {{}, false, false, ""},
      {{"--automation"}, true, false, ""},
      {{"version"}, false, true, ""},
      {{"run"}, false, false, "kavrilo-window: argumento desconhecido \"run\""},
      {{"version", "--automation"}, false, false, "argumento desconhecido \"version\""},
      {{"\x1b[2J"}, false, false, "argumento desconhecido \"\\x1b[2J\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    auto [args, err] = ParseWindowArguments(c.args);
    // Checked for failing rows too: a refused command line must leave both flags false.
    EXPECT_EQ(args.automation, c.automation);
    EXPECT_EQ(args.version, c.version);
    if (*c.error) {
      EXPECT_NE(err.message().find(c.error), std::string::npos) << err.message();
    } else {
      EXPECT_FALSE(err);
    }
  }
}

// The comparison is exact: "sim, fechar" in lower case, an empty answer and a dialog that fails
// all keep the window open. ConfirmClose returns true to keep it open and false to let it close.
TEST(ConfirmCloseTest, OnlyTheClosingAnswerCloses) {
  const struct {
    base::Outcome<std::string> answer;
    bool keepOpen;
    const char* log;
  } cases[] = {
      {{"Sim, Fechar", {}}, false, "DEBUG: Dialogo de fechamento retornou: 'Sim, Fechar'"},
      {{"Não, Cancelar", {}}, true, "DEBUG: Dialogo de fechamento retornou: 'Não, Cancelar'"},
      {{"sim, fechar", {}}, true, "retornou: 'sim, fechar'"},
      {{"", {}}, true, "retornou: ''"},
      {{{}, base::Error("sem janela")}, true, "Erro ao abrir diálogo de fechamento: sem janela"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    testing::LogCapture log;
    FakeWindow window;
    window.answer = c.answer;
    EXPECT_EQ(ConfirmClose(window), c.keepOpen);
    EXPECT_TRUE(log.contains(c.log));
    // ASSERT rather than EXPECT, because the next line reads the first dialog and must not run on
    // an empty list. The failing row also has to record its dialog.
    ASSERT_EQ(window.dialogs.size(), 1u);
    const auto& d = window.dialogs[0];
    EXPECT_EQ(d.Type, platform::shell::DialogType::kQuestion);
    EXPECT_EQ(d.Title, "Confirmação de Encerramento");
    EXPECT_EQ(d.Message,
              "Tem certeza que deseja fechar a aplicação?\nSe você não copiou o ID do Teste, os "
              "dados serão perdidos.");
    EXPECT_EQ(d.Buttons, (std::vector<std::string>{"Não, Cancelar", "Sim, Fechar"}));
    // The default and the cancel button are both the answer that keeps the window open, so closing
    // takes a deliberate choice.
    EXPECT_EQ(d.DefaultButton, "Não, Cancelar");
    EXPECT_EQ(d.CancelButton, "Não, Cancelar");
  }
}

// Empty parts are enough, as the options are only read and no diagnostic runs.
TEST(AppTest, WindowOptions) {
  App app(ControllerParts{});
  const auto options = app.WindowOptions(false);
  EXPECT_EQ(options.Title, "Kavrilo ORVANTE (GUI) - Versão 1.0.0 (Linux)");
  EXPECT_EQ(options.Width, 920);
  EXPECT_EQ(options.Height, 680);
  EXPECT_EQ(options.Background.Red, 248);
  EXPECT_EQ(options.Background.Green, 249);
  EXPECT_EQ(options.Background.Blue, 250);
  EXPECT_EQ(options.Background.Alpha, 1);
  // Looks for these names only; further methods in the table do not fail the test.
  for (const char* method : {"RunFullDiagnostics", "GetStubReport", "IsStubMode",
                             "FormatReportToString", "ApplyUpdate"}) {
    EXPECT_TRUE(options.Methods.contains(method)) << method;
  }
}

TEST(AppTest, StubModeOnlyForTrue) {
  const struct {
    const char* value;  // nullptr: unset
    const char* want;
  } cases[] = {
      {"true", "true"}, {"TRUE", "false"}, {"1", "false"}, {"", "false"}, {nullptr, "false"}};
  App app(ControllerParts{});
  // Fetched once, before the loop changes the variable: the rows can only pass if the method reads
  // the environment on each call rather than when the options are built.
  const auto options = app.WindowOptions(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    testing::ScopedEnv env;
    env.SetOrUnset("KAVRILO_STUB_MODE",
                   c.value ? std::optional<std::string>(c.value) : std::nullopt);
    // Methods take their arguments as a JSON array, here an empty one, and answer with JSON text,
    // so the result is compared with the word true or false.
    auto [json, err] = options.Methods.at("IsStubMode")("[]");
    EXPECT_FALSE(err);
    EXPECT_EQ(json, c.want);
  }
}

}  // namespace
}  // namespace kavrilo::app
