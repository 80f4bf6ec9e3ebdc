#pragma once
// Closures and weak callbacks. An object that derives SupportWeakCallback hands out callbacks bound to its lifetime:
// once the object is gone they do nothing (and return a default value). Objects are created, destroyed and their
// callbacks run on one thread (the one whose loop runs the callback), so the check needs no further locking.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace nbase {

using StdClosure = std::function<void()>;

class WeakFlag {};

template <typename Fn>
class WeakCallback {
 public:
  WeakCallback(std::weak_ptr<WeakFlag> flag, Fn fn) : flag_(std::move(flag)), fn_(std::move(fn)) {}

  template <typename... Args>
  auto operator()(Args&&... args) const -> std::invoke_result_t<const Fn&, Args...> {
    using Result = std::invoke_result_t<const Fn&, Args...>;
    if (flag_.expired()) {
      if constexpr (std::is_void_v<Result>) return;
      else return Result{};
    }
    return std::invoke(fn_, std::forward<Args>(args)...);
  }

  bool Expired() const { return flag_.expired(); }

 private:
  std::weak_ptr<WeakFlag> flag_;
  Fn fn_;
};

class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  // A copy is another owner: it gets its own flag, and callbacks of the original stay tied to the original.
  SupportWeakCallback(const SupportWeakCallback&) : SupportWeakCallback() {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  template <typename Fn>
  auto ToWeakCallback(Fn&& fn) const {
    return WeakCallback<std::decay_t<Fn>>(GetWeakFlag(), std::forward<Fn>(fn));
  }

  std::weak_ptr<WeakFlag> GetWeakFlag() const { return flag_; }

 private:
  std::shared_ptr<WeakFlag> flag_ = std::make_shared<WeakFlag>();
};

}  // namespace nbase
