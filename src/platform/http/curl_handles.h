#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/http/http_client.h"

namespace kavrilo::platform {

// Owners of libcurl's objects, so that no early return or exception can leak
// one. A null owner means libcurl could not make the object.

struct EasyHandleCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// One transfer handle. Its clean-up closes the connections it holds.
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;
inline EasyHandle NewEasyHandle() { return EasyHandle(curl_easy_init()); }

struct MultiHandleCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
// One multi handle. The transfers added to it must be taken out first.
using MultiHandle = std::unique_ptr<CURLM, MultiHandleCleanup>;
inline MultiHandle NewMultiHandle() { return MultiHandle(curl_multi_init()); }

struct UrlHandleCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// One URL parser.
using UrlHandle = std::unique_ptr<CURLU, UrlHandleCleanup>;
inline UrlHandle NewUrlHandle() { return UrlHandle(curl_url()); }

// The header lines of a request, as CURLOPT_HTTPHEADER takes them. The list
// must outlive every transfer it is set on.
class HeaderList {
 public:
  // Adds a line as libcurl reads it: "Name: value", or "Name:" to keep libcurl
  // from sending a header it would add on its own. Throws std::bad_alloc when
  // libcurl cannot copy the line; the lines added before stay.
  void Add(const std::string& line);

  // Adds every header as given, in order. "Name;" is how libcurl sends a
  // header with an empty value ("Name:" would remove it).
  void AddAll(const HttpHeaders& headers);

  curl_slist* get() const { return list_.get(); }

 private:
  struct Free {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Free> list_;
};

}  // namespace kavrilo::platform
