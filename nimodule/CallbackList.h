#pragma once
// The handlers a client registered for one kind of event, each with its cookie. The handle given
// back for unregistering is the entry itself. A handler may unregister itself or another one
// while the event is being raised: removed entries are skipped and freed once raising is over.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace nimodule {

template <typename Handler>
class CallbackList {
 public:
  void* Add(Handler handler, void* cookie) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.push_back(std::make_unique<Entry>(Entry{handler, cookie, true}));
    return entries_.back().get();
  }

  void Remove(void* handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& entry : entries_) {
      if (entry.get() == handle) entry->active = false;
    }
    if (raising_ == 0) Compact();
  }

  // Calls call(handler, cookie) for every handler registered before the walk began.
  template <typename Call>
  void ForEach(Call&& call) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++raising_;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      Entry& entry = *entries_[i];
      if (entry.active) call(entry.handler, entry.cookie);
    }
    --raising_;
    if (raising_ == 0) Compact();
  }

  // For a plain function handler: handler(args..., cookie).
  template <typename... Args>
  void Raise(Args... args) {
    ForEach([&](Handler handler, void* cookie) {
      if (handler != nullptr) handler(args..., cookie);
    });
  }

 private:
  struct Entry {
    Handler handler;
    void* cookie;
    bool active;
  };

  void Compact() {
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& entry) { return !entry->active; });
  }

  // Recursive: a handler runs under the lock and may register or unregister on the same thread.
  std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Entry>> entries_;
  int raising_ = 0;
};

}  // namespace nimodule
