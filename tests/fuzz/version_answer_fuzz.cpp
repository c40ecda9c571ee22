// The update server's /version answer: decoded, both versions parsed and
// compared with the running one, as the update check does.
#include "fuzz_input.h"
#include "json/json.h"
#include "selfupdater/check.h"
#include "selfupdater/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavrilo::selfupdater;
  VersionInfo info;
  if (kavrilo::json::Decode(kavrilo::fuzz::text(data, size), info)) return 0;
  const Version current = ParseVersion("1.0.0").value;
  auto [latest, latestErr] = ParseVersion(info.LatestClientVersion);
  auto [minimum, minimumErr] = ParseVersion(info.MinClientVersion);
  if (!latestErr) (void)CompareVersions(current, latest);
  if (!minimumErr) (void)CompareVersions(current, minimum);
  if (!latestErr && !minimumErr) (void)CompareVersions(latest, minimum);
  return 0;
}
