/*
 * Keeps one process-wide table from managed ids to the message loops of registered threads,
 * guarded by a single mutex, and each thread's own id in a thread-local. Entries are weak
 * pointers, so a destroyed loop simply stops being found and posting to its id fails. Posting
 * looks the loop up under the lock, then posts through a shared pointer that keeps the loop alive
 * for the call.
 */
#include "kit/nbase/thread_manager.h"

#include <map>
#include <memory>
#include <mutex>

#include "kit/nbase/loop_core.h"

namespace nbase {
namespace {

thread_local int t_managed_id = -1;

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::map<int, std::weak_ptr<internal::LoopCore>>& Table() {
  static std::map<int, std::weak_ptr<internal::LoopCore>> table;
  return table;
}

std::shared_ptr<internal::LoopCore> FindLoop(int identifier) {
  std::lock_guard guard(TableLock());
  auto it = Table().find(identifier);
  // An expired weak pointer also yields null, so a dead loop counts as unregistered.
  return it == Table().end() ? nullptr : it->second.lock();
}

// Drops the id's registration unless another loop holds it now (this thread's loop may be gone already).
void EraseUnlessHeldByOtherLocked(int identifier, const std::shared_ptr<internal::LoopCore>& own) {
  auto it = Table().find(identifier);
  if (it == Table().end()) return;
  std::shared_ptr<internal::LoopCore> holder = it->second.lock();
  if (!holder || holder == own) Table().erase(it);
}

}  // namespace

bool ThreadManager::RegisterThread(int self_identifier) {
  std::shared_ptr<internal::LoopCore> core = internal::LoopCore::CurrentShared();
  if (!core || self_identifier < 0) return false;
  std::lock_guard guard(TableLock());
  // operator[] adds an empty slot for a new id; an empty weak pointer locks to null, so the id
  // counts as free.
  auto& slot = Table()[self_identifier];
  std::shared_ptr<internal::LoopCore> holder = slot.lock();
  // The same loop may register the same id again; an id held by another live loop is refused.
  if (holder && holder != core) return false;
  // Moving this thread to a new id frees its old one, unless another loop holds it now.
  if (t_managed_id >= 0 && t_managed_id != self_identifier) EraseUnlessHeldByOtherLocked(t_managed_id, core);
  slot = core;
  t_managed_id = self_identifier;
  return true;
}

bool ThreadManager::UnregisterThread() {
  if (t_managed_id < 0) return false;
  std::shared_ptr<internal::LoopCore> own = internal::LoopCore::CurrentShared();
  std::lock_guard guard(TableLock());
  EraseUnlessHeldByOtherLocked(t_managed_id, own);
  t_managed_id = -1;
  return true;
}

int ThreadManager::CurrentThreadId() { return t_managed_id; }

bool ThreadManager::IsRegistered(int identifier) { return FindLoop(identifier) != nullptr; }

bool ThreadManager::PostTask(int identifier, StdClosure task) {
  std::shared_ptr<internal::LoopCore> core = FindLoop(identifier);
  return core && core->PostTask(std::move(task));
}

bool ThreadManager::PostDelayedTask(int identifier, StdClosure task, std::chrono::milliseconds delay) {
  std::shared_ptr<internal::LoopCore> core = FindLoop(identifier);
  return core && core->PostDelayedTask(std::move(task), Clock::Now() + delay);
}

}  // namespace nbase
