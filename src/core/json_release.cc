// Releases large JSON values without nlohmann's flattening stack.
#include <vector>

#include "core/json.h"

namespace skill {

void releaseJson(JsonValue& v) {
  // Every container, each after the one holding it; emptied from the back.
  std::vector<JsonValue*> containers;
  if (v.is_structured()) {
    containers.push_back(&v);
  }
  for (size_t i = 0; i < containers.size(); ++i) {
    for (JsonValue& child : *containers[i]) {
      if (child.is_structured()) {
        containers.push_back(&child);
      }
    }
  }
  for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
    (*it)->clear();
  }
  v = nullptr;
}

}  // namespace skill
