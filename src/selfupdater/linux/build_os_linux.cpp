/*
 * Defines BuildOS for Linux; the view refers to a literal and never dangles.
 */
#include "selfupdater/artefact.h"

namespace kavrilo::selfupdater {

std::string_view BuildOS() { return "linux"; }

}  // namespace kavrilo::selfupdater
