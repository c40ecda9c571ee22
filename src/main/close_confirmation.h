#pragma once

#include "platform/shell/shell.h"

namespace kavrilo::app {

inline constexpr char kCloseButton[] = "Sim, Fechar";
inline constexpr char kCancelCloseButton[] = "Não, Cancelar";

// Asks the user whether to close the window. True keeps it open: any answer
// other than kCloseButton, or a dialog that cannot be shown.
bool ConfirmClose(platform::shell::Context& ctx);

}  // namespace kavrilo::app
