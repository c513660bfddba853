// Lists a folder's scripts, converts them on a small pool of threads and
// prints the results in name order.
#include "cli/batch_command.h"

namespace skill {

CommandOutput runBatchCommand(CliOptions options) {
  CommandOutput out;
  out.Stderr = "-batch " + options.Batch + ": not built yet\n";
  out.Status = 2;
  return out;
}

}  // namespace skill
