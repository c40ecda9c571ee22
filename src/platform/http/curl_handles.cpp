#include "platform/http/curl_handles.h"

#include <new>

namespace kavrilo::platform {

void HeaderList::Add(const std::string& line) {
  // On failure libcurl returns null and leaves the list as it was.
  curl_slist* extended = curl_slist_append(list_.get(), line.c_str());
  if (extended == nullptr) throw std::bad_alloc();
  // The old head, if any, is now part of the returned list.
  static_cast<void>(list_.release());
  list_.reset(extended);
}

void HeaderList::AddAll(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) Add(value.empty() ? name + ";" : name + ": " + value);
}

}  // namespace kavrilo::platform
