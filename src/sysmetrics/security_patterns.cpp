#include "sysmetrics/security_patterns.h"

namespace kavrilo::sysmetrics {

namespace {

// Windows service names stay in the table so that the list reads the same on
// every platform; they simply never match here.
constexpr SecurityPattern kPatterns[] = {
    {"MsMpEng.exe", "Windows Defender"},
    {"NisSrv.exe", "Windows Defender"},
    {"mcshield.exe", ""},
    {"mfevtps.exe", ""},
    {"ccSvcHst.exe", ""},
    {"avp.exe", ""},
    {"cb.exe", ""},
    {"falcond", "CrowdStrike Falcon"},
    {"falcon-sensor", ""},
    {"Falcon", "CrowdStrike Falcon"},
    {"com.crowdstrike.", ""},
    {"sophos", ""},
    {"savservice", ""},
    {"SophosScanD", ""},
    {"clamd", ""},
    {"freshclam", ""},
    {"cb_defense_sensor", ""},
    {"CbOsxSensorService", ""},
    {"sentinel", ""},
    {"sentinel_agent", ""},
    {"sentineld", ""},
    {"cylance", ""},
    {"CylanceSvc", ""},
    {"ds_agent", ""},
    {"mdatp", "Microsoft Defender (ATP)"},
    {"esets_daemon", ""},
    {"esets_proxy", ""},
    {"XProtect", "XProtect (Apple)"},
    {"XProtectService", "XProtect (Apple)"},
    {"MRT", ""},
    {"JamfProtect", ""},
    {"Traps", ""},
    {"authorized", ""},
    {"GlobalProtect", ""},
};

}  // namespace

std::span<const SecurityPattern> SecurityPatterns() { return kPatterns; }

}  // namespace kavrilo::sysmetrics
