/*
 * Keeps the process's single table from numeric handle to shared WindowEntry, guarded by lock_
 * together with each entry's mutable fields. Find hides windows whose loop has stopped, and
 * destruction marks an entry with BeginDestroy before Remove takes it out. Each timer arming gets
 * a generation, so IsTimerCurrent can tell a tick of an earlier arming from the live one.
 * Observers have their own lock, and Notify calls them with neither lock held.
 */
#include "kit/messages/window_directory.h"

#include <utility>

namespace kit::internal {

// A function-local static is built once, on first use and thread-safely by the language; the
// private constructor keeps it the only instance.
WindowDirectory& WindowDirectory::Get() {
  static WindowDirectory directory;
  return directory;
}

HWND WindowDirectory::Add(WindowSpec spec, std::shared_ptr<nbase::internal::LoopCore> loop, int thread_id) {
  // The entry is filled before locking, because nothing else can see it until it is in windows_.
  auto entry = std::make_shared<WindowEntry>();
  entry->class_name = std::move(spec.class_name);
  entry->caption = std::move(spec.caption);
  entry->proc = std::move(spec.proc);
  entry->top_level = spec.top_level;
  entry->owner = std::this_thread::get_id();
  entry->thread_id = thread_id;
  entry->loop = std::move(loop);
  std::lock_guard guard(lock_);
  // Even numbers only and never reused: a stale handle never names a newer window.
  next_handle_ += 2;
  // Handles go 0x10002, 0x10004, 0x10006 and so on, so ascending map keys are creation order.
  entry->hwnd = reinterpret_cast<HWND>(next_handle_);
  windows_.emplace(next_handle_, entry);
  return entry->hwnd;
}

std::shared_ptr<WindowEntry> WindowDirectory::Find(HWND hwnd) {
  std::shared_ptr<WindowEntry> entry;
  {
    std::lock_guard guard(lock_);
    auto it = windows_.find(HandleKey(hwnd));
    if (it == windows_.end()) return nullptr;
    // The copied shared_ptr keeps the entry alive after unlocking, even if another thread removes
    // it meanwhile.
    entry = it->second;
  }
  // A window whose thread's loop has ended is gone as far as anyone else can tell.
  if (entry->loop->IsStopped()) return nullptr;
  return entry;
}

std::shared_ptr<WindowEntry> WindowDirectory::Remove(HWND hwnd) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(HandleKey(hwnd));
  if (it == windows_.end()) return nullptr;
  std::shared_ptr<WindowEntry> entry = std::move(it->second);
  windows_.erase(it);
  entry->timers.clear();
  return entry;
}

bool WindowDirectory::BeginDestroy(HWND hwnd) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(HandleKey(hwnd));
  // A second call, such as a DestroyWindow made while WM_DESTROY is being handled, finds
  // destroying set and gets false.
  if (it == windows_.end() || it->second->destroying) return false;
  it->second->destroying = true;
  return true;
}

bool WindowDirectory::SetCaption(HWND hwnd, std::wstring_view caption) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(HandleKey(hwnd));
  if (it == windows_.end()) return false;
  it->second->caption.assign(caption);
  return true;
}

WindowInfo WindowDirectory::Describe(const WindowEntry& entry) {
  std::lock_guard guard(lock_);
  // Locked because SetCaption can rewrite caption from another thread.
  return WindowInfo{entry.hwnd, entry.class_name, entry.caption, entry.thread_id};
}

std::vector<std::shared_ptr<WindowEntry>> WindowDirectory::TopLevel() {
  std::vector<std::shared_ptr<WindowEntry>> result;
  {
    std::lock_guard guard(lock_);
    for (const auto& [key, entry] : windows_) {
      if (entry->top_level) result.push_back(entry);
    }
  }
  std::erase_if(result, [](const auto& entry) { return entry->loop->IsStopped(); });
  return result;
}

std::vector<std::shared_ptr<WindowEntry>> WindowDirectory::OwnedBy(const nbase::internal::LoopCore* loop) {
  std::vector<std::shared_ptr<WindowEntry>> result;
  std::lock_guard guard(lock_);
  // Walking backwards lists newest first: a child made after its top-level window comes before it.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->second->loop.get() == loop) result.push_back(it->second);
  }
  return result;
}

std::uint64_t WindowDirectory::ArmTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(HandleKey(hwnd));
  if (it == windows_.end()) return 0;
  // Generations start at 1 and are shared by all windows, so 0 can mean failure and each re-arming
  // of an id gets a new value.
  std::uint64_t generation = next_generation_++;
  it->second->timers[id] = generation;
  return generation;
}

bool WindowDirectory::DisarmTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(HandleKey(hwnd));
  return it != windows_.end() && it->second->timers.erase(id) > 0;
}

bool WindowDirectory::IsTimerCurrent(HWND hwnd, UINT_PTR id, std::uint64_t generation) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(HandleKey(hwnd));
  if (it == windows_.end()) return false;
  auto timer = it->second->timers.find(id);
  return timer != it->second->timers.end() && timer->second == generation;
}

int WindowDirectory::AddObserver(DirectoryObserver observer) {
  std::lock_guard guard(observers_lock_);
  int cookie = next_cookie_++;
  observers_.emplace(cookie, std::make_shared<DirectoryObserver>(std::move(observer)));
  return cookie;
}

void WindowDirectory::RemoveObserver(int cookie) {
  std::lock_guard guard(observers_lock_);
  observers_.erase(cookie);
}

void WindowDirectory::Notify(DirectoryEvent event, const WindowInfo& window) {
  std::vector<std::shared_ptr<DirectoryObserver>> observers;
  {
    std::lock_guard guard(observers_lock_);
    // Observers run outside the lock, so one may add or remove observers; one removed meanwhile
    // still gets this call.
    for (const auto& [cookie, observer] : observers_) observers.push_back(observer);
  }
  for (const auto& observer : observers) (*observer)(event, window);
}

}  // namespace kit::internal
