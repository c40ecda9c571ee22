/*
 * Forwards RegisterPage to a C-linkage function defined outside the namespace.
 */
#include "frontend/frontend.h"

extern "C" void kavrilo_frontend_register_resource(void);

namespace kavrilo::frontend {

void RegisterPage() { kavrilo_frontend_register_resource(); }

}  // namespace kavrilo::frontend
