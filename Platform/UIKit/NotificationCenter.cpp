/*
 * Keeps registrations in one list in the order they were added, each with its own id. Posting
 * first collects the ids that match the name, then looks each one up again before calling it, so
 * an entry removed midway is skipped and one added midway waits for the next post.
 */
#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter& center = *new NotificationCenter;  // outlives every static destructor
  return center;
}

void NotificationCenter::AddObserver(const void* observer, const std::string& name, Callback callback) {
  // Duplicates are kept: an observer registered twice under a name is called twice per post and
  // counted twice.
  m_Entries.push_back(Entry{observer, name, std::move(callback), m_NextId++});
}

void NotificationCenter::RemoveObserver(const void* observer) {
  m_Entries.erase(
      std::remove_if(m_Entries.begin(), m_Entries.end(), [observer](const Entry& e) { return e.observer == observer; }),
      m_Entries.end());
}

void NotificationCenter::RemoveObserver(const void* observer, const std::string& name) {
  m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                 [&](const Entry& e) { return e.observer == observer && e.name == name; }),
                  m_Entries.end());
}

void NotificationCenter::Post(const std::string& name, const void* object, const PlatformValue& userInfo) {
  const Notification notification{name, object, userInfo};
  // The ids due, taken first: callbacks may change the registrations.
  std::vector<unsigned long> due;
  for (const Entry& e : m_Entries)
    if (e.name == name) due.push_back(e.id);
  for (unsigned long id : due) {
    // Searched by id instead of a saved iterator, since a callback that adds or removes entries
    // can reallocate or shift the vector.
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_Entries.end()) continue;
    Callback callback = it->callback;  // a copy: the callback may remove its own entry
    callback(notification);
  }
}

size_t NotificationCenter::CountObservers(const std::string& name, const void* observer) const {
  return size_t(std::count_if(m_Entries.begin(), m_Entries.end(),
                              [&](const Entry& e) { return e.name == name && (!observer || e.observer == observer); }));
}
