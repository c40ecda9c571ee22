#include "sysmetrics/iostat_disk_io.h"

#include "base/log.h"
#include "sysmetrics/iostat_parser.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {

json::List<DiskIOStats> iostatDiskIOStats(platform::CommandRunner& commands,
                                          const std::map<std::string, std::string>& mounts) {
  const std::string tag(kPlatformLogTag);
  if (commands.LookPath("iostat").error) {
    base::LogLine(tag + "comando iostat não encontrado, pulando coleta de disco");
    return std::nullopt;
  }

  // Older iostat builds take the report count as a bare number only; the
  // help text tells whether "-c" is understood.
  const auto probe =
      commands.Run("iostat", {"-h"}, {.capture = platform::OutputCapture::kCombined});
  const auto args = iostatArguments(!probe.error, probe.value.stdoutText);

  // LANG=C keeps the decimal point a dot whatever the user's locale.
  const auto [run, error] = commands.Run("iostat", args,
                                         {.extraEnv = {"LANG=C"},
                                          .timeout = kIostatTimeout,
                                          .capture = platform::OutputCapture::kStdoutOnly});
  if (error) {
    if (run.timedOut) {
      base::LogLine(tag + "iostat excedeu tempo limite e foi interrompido");
    } else {
      base::Logf(tag + "erro ao executar iostat: %v", error);
    }
    return std::nullopt;
  }
  return parseIostatOutput(run.stdoutText, mounts);
}

}  // namespace kavrilo::sysmetrics
