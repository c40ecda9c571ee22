#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "main/report_size_limit.h"

namespace kavrilo::app {

// The detailed text report of the report document in `path` (a regular file,
// a FIFO or a pipe). Failure, with an empty text: "falha ao ler o arquivo de
// relatório <path>: <cause>" when the file cannot be read or is larger than
// kMaxReportFileBytes, "falha ao decodificar o JSON do relatório <path>:
// <cause>" when it is not JSON of a report's shape, "<path> não é um
// documento de relatório: ..." when it has no "report" with its "id".
base::Outcome<std::string> RenderReportFile(const std::filesystem::path& path);

}  // namespace kavrilo::app
