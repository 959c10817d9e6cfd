#pragma once

// Managed state: one shared value per type, registered once (at set-up) and looked up by type
// from any thread.
//
//   registry.manage(std::make_shared<UpdateSlot>());
//   std::shared_ptr<UpdateSlot> slot = registry.get<UpdateSlot>();

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>

namespace webshell {

class StateRegistry {
 public:
  // Registers the value; false (and the present value kept) when the type is already there.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value, or null.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    std::shared_lock lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace webshell
