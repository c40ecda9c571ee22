/*
 * Tests the window's placement, the closing question and the options App prepares, without opening
 * a real window. FakeWindow stands in for the shell: a test sets what Screens and ShowDialog
 * return, calls the function under test, then reads the recorded position and dialogs. The App
 * tests work on the result of WindowOptions instead, and call a page method through its Methods
 * table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "main/app.h"
#include "main/close_confirmation.h"
#include "main/window_placement.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace kavrilo::app {
namespace {

using platform::shell::Screen;

// A window that records what the controller asks of it.
class FakeWindow : public platform::shell::Context {
 public:
  // What Screens returns, whatever the window is asked; set it before the call under test.
  base::Outcome<std::vector<Screen>> screens;
  base::Outcome<std::string> answer;
  std::vector<platform::shell::MessageDialog> dialogs;
  // Empty until SetPosition is called, so a test can tell a window left alone from one that was
  // moved.
  std::optional<std::pair<int, int>> position;

  base::Outcome<std::string> ShowDialog(const platform::shell::MessageDialog& d) override {
    dialogs.push_back(d);
    return answer;
  }
  void Quit() override {}
  base::Outcome<std::vector<Screen>> Screens() override { return screens; }
  void SetPosition(int x, int y) override { position = {x, y}; }
  void Emit(std::string_view, std::string) override {}
};

TEST(PlaceWindowTest, ChoosesTheScreenAndCentres) {
  // The x values follow from the width of 920: 1921 gives 1001 / 2 = 500, 1280 gives 360 / 2 =
  // 180, and 801 gives -119 / 2 = -59, where rounding down would give -60. In the first case the
  // primary screen comes second, so taking the front one would give 180 and fail.
  const struct {
    const char* name;
    base::Outcome<std::vector<Screen>> screens;
    std::optional<std::pair<int, int>> want;
    const char* log;
  } cases[] = {
      {"primary 1920", {{{false, 1280, 800}, {true, 1920, 1080}}, {}}, std::pair{500, 100}, ""},
      {"odd width rounds toward zero", {{{true, 1921, 1080}}, {}}, std::pair{500, 100}, ""},
      {"narrower than the window", {{{true, 800, 600}}, {}}, std::pair{-60, 100}, ""},
      {"narrow, odd difference", {{{true, 801, 600}}, {}}, std::pair{-59, 100}, ""},
      {"no primary: first screen",
       {{{false, 1280, 800}, {false, 1920, 1080}}, {}},
       std::pair{180, 100},
       ""},
      {"no screen", {{}, {}}, std::nullopt, "Nenhuma tela detectada."},
      {"error",
       {{}, base::Error("sem display")},
       std::nullopt,
       "Erro ao obter informações da tela: sem display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    // A new window for each case, so a position set by one cannot pass for the next.
    FakeWindow window;
    window.screens = c.screens;
    PlaceWindow(window);
    EXPECT_EQ(window.position, c.want);
    // An empty log text means that the case does not look at the log.
    if (*c.log) {
      EXPECT_TRUE(log.contains(c.log));
    }
  }
}

// Closing needs the exact label "Sim, Fechar". The same words in lower case, an empty answer and a
// dialog that fails all keep the window open.
TEST(ConfirmCloseTest, OnlyTheClosingAnswerCloses) {
  const struct {
    base::Outcome<std::string> answer;
    // The wanted result of ConfirmClose: true keeps the window open.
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
    // An assertion that ends the test, because dialogs[0] below must exist.
    ASSERT_EQ(window.dialogs.size(), 1u);
    const auto& d = window.dialogs[0];
    EXPECT_EQ(d.Type, platform::shell::DialogType::kQuestion);
    EXPECT_EQ(d.Title, "Confirmação de Encerramento");
    EXPECT_EQ(d.Message,
              "Tem certeza que deseja fechar a aplicação?\nSe você não copiou o ID do Teste, os "
              "dados serão perdidos.");
    EXPECT_EQ(d.Buttons, (std::vector<std::string>{"Não, Cancelar", "Sim, Fechar"}));
    // The default and the cancel button are both the one that keeps the window open.
    EXPECT_EQ(d.DefaultButton, "Não, Cancelar");
    EXPECT_EQ(d.CancelButton, "Não, Cancelar");
  }
}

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
  // The options are built once, before the variable is set for any case, so the cases pass only if
  // IsStubMode reads the environment when it is called.
  App app(ControllerParts{});
  const auto options = app.WindowOptions(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    testing::ScopedEnv env;
    // Keeps an unset variable apart from one set to an empty text; both must give false.
    env.SetOrUnset("KAVRILO_STUB_MODE",
                   c.value ? std::optional<std::string>(c.value) : std::nullopt);
    // The method takes its arguments as a JSON list and answers in JSON, so the wanted text is a
    // bare true or false.
    auto [json, err] = options.Methods.at("IsStubMode")("[]");
    EXPECT_FALSE(err);
    EXPECT_EQ(json, c.want);
  }
}

}  // namespace
}  // namespace kavrilo::app
