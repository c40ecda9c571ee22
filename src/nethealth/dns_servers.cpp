#include "nethealth/dns_servers.h"

#include <sstream>

#include "base/gofmt.h"
#include "platform/fs/file_read.h"

namespace kavrilo::nethealth {

namespace {

// Longer lines are a read failure rather than being cut or joined, so a file
// that is not a resolver configuration is not half-read.
constexpr std::size_t kMaxLine = 64 * 1024;

// A resolver configuration is a few lines; a larger file is not one.
constexpr std::size_t kMaxFile = 1024 * 1024;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

base::Outcome<std::vector<std::string>> getDNSServers(const std::string& path) {
  const auto [content, readErr] = platform::ReadFileLimited(path, kMaxFile);
  if (readErr) {
    // "open <path>: <reason>" is the only failure before the file is open.
    const char* what = readErr.message().starts_with("open ") ? "falha ao abrir" : "erro ao ler";
    return {{}, base::wrapf("%s %s: %w", what, path, readErr)};
  }

  std::vector<std::string> servers;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > kMaxLine) {
      return {{}, base::wrapf("erro ao ler %s: linha com mais de %d bytes", path, kMaxLine)};
    }
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#' || !text.starts_with("nameserver")) continue;
    std::istringstream fields{std::string(text)};
    std::string keyword, server;
    if (fields >> keyword >> server) servers.push_back(server);
  }
  if (servers.empty()) return {{}, base::wrapf("nenhum nameserver encontrado em %s", path)};
  return {std::move(servers), {}};
}

}  // namespace kavrilo::nethealth
