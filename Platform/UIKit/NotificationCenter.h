#pragma once
// The default notification centre: observers of a notification name, each with its callback,
// called synchronously on the posting thread in registration order. A callback may add or
// remove observers; removed ones are not called afterwards. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "Platform/UIKit/PlatformValue.h"

struct Notification {
  std::string name;
  const void* object = nullptr;
  PlatformValue userInfo;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;
  static NotificationCenter& Default();

  void AddObserver(const void* observer, const std::string& name, Callback callback);
  /// Every registration of the observer.
  void RemoveObserver(const void* observer);
  void RemoveObserver(const void* observer, const std::string& name);
  void Post(const std::string& name, const void* object, const PlatformValue& userInfo = PlatformValue());
  /// Registrations under the name (for one observer, when given).
  size_t CountObservers(const std::string& name, const void* observer = nullptr) const;

 private:
  struct Entry {
    const void* observer;
    std::string name;
    Callback callback;
    unsigned long id;
  };
  std::vector<Entry> m_Entries;
  unsigned long m_NextId = 1;
};
