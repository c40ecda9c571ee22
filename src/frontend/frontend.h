#pragma once

namespace kavrilo::frontend {

// Where the page's files live among the process's resources.
inline constexpr char kResourceRoot[] = "/kavrilo/frontend";

// Makes the embedded page files available under kResourceRoot.
void RegisterPage();

}  // namespace kavrilo::frontend
