/*
 * Arranges for children to be killed on termination first, then readies HTTP.
 */
#include "main/process_start.h"

#include "platform/http/http_client.h"
#include "platform/process/child_groups.h"

namespace kavrilo::app {

void StartProcess() {
  platform::KillChildrenOnTermination();
  platform::InitHttp();
}

}  // namespace kavrilo::app
