#include "check.h"

namespace keldrix::view {

CheckReport CheckNode(const SceneFonts& fonts, const SystemUser* user) {
  CheckReport report;
  const NodeConfig config = CheckConfigFile(fonts, report);
  CheckHistoryFile(report);
  if (config.HasScenePath) {
    CheckSceneFile(config, fonts, report);
    CheckScreenFiles(config, report);
  }
  if (user != nullptr) CheckUserAccess(*user, config, report);
  return report;
}

}  // namespace keldrix::view
