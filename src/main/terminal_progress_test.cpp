#include "main/terminal_progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "base/log.h"
#include "support/log_capture.h"

namespace kavrilo::app {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kBanner = "--- [Etapa 2] Executando Diagnóstico de Rede Abrangente ---";

TEST(LiveStepLine, Cases) {
  struct Case {
    std::string name;
    diagnostics::ProgressDetail detail;
    std::size_t columns;
    std::string want;
  };
  const Case cases[] = {
      {"no detail", {}, 0, "Etapa 3/8 · Executando Diagnóstico de Rede Abrangente · 12s"},
      {"detail",
       {"nethealth", "alvo 3/8", -1},
       0,
       "Etapa 3/8 · Executando Diagnóstico de Rede Abrangente · 12s · alvo 3/8"},
      {"speed",
       {"nethealth", "download", 93.456},
       0,
       "Etapa 3/8 · Executando Diagnóstico de Rede Abrangente · 12s · download · 93.5 Mbps"},
      // Never as wide as the terminal: a full last column wraps on some.
      {"cut to the terminal", {}, 21, "Etapa 3/8 · Executa…"},
      {"controls from a server are shown, not obeyed",
       {"nethealth", "a\x1b[2Jb", -1},
       0,
       "Etapa 3/8 · Executando Diagnóstico de Rede Abrangente · 12s · a\\x1b[2Jb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LiveStepLine(2, kBanner, 12, c.detail, c.columns), c.want);
  }
}

// In a pipe or a file: one log line per record, as before, with the steps
// left out of the selection saying so.
TEST(TerminalProgress, NotLiveWritesOneLogLinePerRecord) {
  testing::LogCapture log;
  std::string raw;
  {
    TerminalProgress progress(false, {2}, [&raw](std::string_view s) { raw += s; }, {});
    progress.OnProgress({"preflight", "--- [Etapa 0] X ---", diagnostics::kStatusDone, 0});
    progress.OnProgress({"nethealth", kBanner, diagnostics::kStatusRunning, 0});
    progress.OnDetail({"nethealth", "alvo 1/8", -1});
    progress.OnProgress({"nethealth", kBanner, diagnostics::kStatusDone, 84213});
  }
  EXPECT_THAT(log.lines(), ElementsAre("--- [Etapa 0] X --- ignorada", kBanner + " Executando...",
                                       kBanner + " OK (84213 ms)"));
  EXPECT_EQ(raw, "");
}

// On a terminal: the running step has one line below the log lines, drawn
// when it starts and when a detail arrives, and erased for its final line.
TEST(TerminalProgress, LiveRedrawsTheRunningStepBelowTheLog) {
  std::mutex mu;
  std::string raw;
  TerminalProgress progress(
      true, {},
      [&](std::string_view s) {
        std::lock_guard lock(mu);
        raw += s;
      },
      [] { return std::size_t{200}; });
  const base::LogSink previous =
      base::SetLogSink([&progress](std::string_view line) { progress.WriteLogLine(line); });
  progress.OnProgress({"nethealth", kBanner, diagnostics::kStatusRunning, 0});
  progress.OnDetail({"nethealth", "alvo 3/8", -1});
  progress.OnDetail({"deephealth", "aplicação 1/9", -1});  // not the running step: ignored
  progress.OnProgress({"nethealth", kBanner, diagnostics::kStatusDone, 5});
  progress.Stop();
  base::SetLogSink(previous);

  std::lock_guard lock(mu);
  EXPECT_THAT(raw, Not(HasSubstr("Executando...")));
  EXPECT_THAT(raw,
              StartsWith("\r\x1b[KEtapa 3/8 · Executando Diagnóstico de Rede Abrangente · 0s"));
  EXPECT_THAT(raw, HasSubstr("\r\x1b[KEtapa 3/8 · Executando Diagnóstico de Rede Abrangente · "
                             "0s · alvo 3/8"));
  EXPECT_THAT(raw, Not(HasSubstr("aplicação")));
  EXPECT_THAT(raw, HasSubstr("alvo 3/8\r\x1b[K"));  // erased before the final line
  EXPECT_THAT(raw, EndsWith(kBanner + " OK (5 ms)\n\r\x1b[K"));
}

}  // namespace
}  // namespace kavrilo::app
