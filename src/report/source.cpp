/*
 * Fills in a report's source from the caller's type and version and the running executable's path,
 * logging a warning and using "unknown" where a value can't be used.
 */
#include "report/source.h"

#include <filesystem>

#include "base/log.h"
#include "platform/fs/executable_path.h"

namespace kavrilo::report {

ReportSource NewSource(std::string_view sourceType, std::string_view clientVersion) {
  ReportSource source;
  auto [path, err] = platform::ExecutablePath();
  if (err) {
    base::Logf("AVISO: Falha ao obter o caminho do executável: %v", err);
    path = "unknown";
  }

  source.Type = std::string(sourceType);
  // The match is exact and case-sensitive: "GUI" ends up as "unknown".
  if (sourceType != "cli" && sourceType != "gui") {
    base::Logf("AVISO: Tipo de fonte de relatório desconhecido '%s', definindo como 'unknown'.",
               sourceType);
    source.Type = "unknown";
  }
  // The fallback path is also its own binary name.
  source.BinaryName = path == "unknown" ? path : std::filesystem::path(path).filename().string();
  source.FullPath = path;
  source.ClientVersion = std::string(clientVersion);
  return source;
}

}  // namespace kavrilo::report
