/*
 * Makes a uniquely named scratch directory, writes files into it on request, and deletes the whole
 * tree in the destructor, where errors are swallowed.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavrilo::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavrilo-test-XXXXXX").string();
  // mkdtemp puts the unique name into pattern's own buffer, so path_ is set only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::WriteFile(const std::string& name,
                                         const std::string& content) const {
  auto file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before the
  // return.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace kavrilo::testing
