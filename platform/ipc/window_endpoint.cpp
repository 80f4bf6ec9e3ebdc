#include "platform/ipc/window_endpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/ipc/unix_socket.h"
#include "platform/ipc/window_protocol.h"
#include "platform/text/text.h"
#include "platform/thread/signal_stack.h"

namespace platform::ipc {

struct WindowEndpoint::State {
  std::shared_ptr<WindowEndpointDelegate> delegate;
  UniqueFd listener;
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::string path;
  std::mutex lock;
  std::condition_variable idle;
  int activeRequests = 0;
  std::atomic<bool> stopping{false};
};

namespace {

constexpr std::chrono::milliseconds kStopGrace{2000};

std::uint64_t FindWindowHandle(WindowEndpointDelegate& delegate, WireBuffer& request) {
  std::wstring className, caption;
  std::uint8_t hasCaption = 0;
  if (!request.GetText(className) || !request.GetU8(hasCaption) || !request.GetText(caption)) return 0;
  // Class names and captions match in any case, as a window look-up within the process does.
  for (const WindowInfo& window : delegate.TopLevelWindows()) {
    const bool captionMatches = !hasCaption || text::EqualsNoCase(window.caption, caption);
    if (text::EqualsNoCase(window.className, className) && captionMatches) {
      return window.handle;
    }
  }
  return 0;
}

struct MessageFields {
  std::uint64_t handle = 0;
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::uint64_t lParam = 0;
};

bool ReadMessageFields(WireBuffer& request, MessageFields& fields) {
  return request.GetU64(fields.handle) && request.GetU32(fields.message) && request.GetU64(fields.wParam) &&
         request.GetU64(fields.lParam);
}

}  // namespace

std::optional<WireBuffer> AnswerWindowRequest(WindowEndpointDelegate& delegate, WireBuffer& request) {
  std::uint8_t op = 0;
  if (!request.GetU8(op)) return std::nullopt;
  WireBuffer reply;
  MessageFields fields;
  switch (static_cast<WindowOp>(op)) {
    case WindowOp::kFind:
      reply.PutU64(FindWindowHandle(delegate, request));
      return reply;
    case WindowOp::kPost: {
      std::uint8_t hasText = 0;
      std::wstring text;
      if (!ReadMessageFields(request, fields) || !request.GetU8(hasText) || !request.GetText(text)) return std::nullopt;
      std::optional<std::wstring> payload;
      if (hasText) payload = std::move(text);
      reply.PutU8(delegate.PostToWindow(fields.handle, fields.message, fields.wParam,
                                        static_cast<std::int64_t>(fields.lParam), payload));
      return reply;
    }
    case WindowOp::kSend:
      if (!ReadMessageFields(request, fields)) return std::nullopt;
      reply.PutU64(static_cast<std::uint64_t>(delegate.SendToWindow(fields.handle, fields.message, fields.wParam,
                                                                    static_cast<std::int64_t>(fields.lParam))));
      return reply;
    case WindowOp::kActivate:
      if (!request.GetU64(fields.handle)) return std::nullopt;
      reply.PutU8(delegate.Activate(fields.handle));
      return reply;
    case WindowOp::kIsWindow:
      if (!request.GetU64(fields.handle)) return std::nullopt;
      reply.PutU8(delegate.IsWindow(fields.handle));
      return reply;
  }
  return std::nullopt;
}

namespace {

void ServeConnection(std::shared_ptr<WindowEndpoint::State> state, UniqueFd fd) {
  platform::InstallSignalStackForCurrentThread();
  SocketStream stream(std::move(fd));
  // A request whose record is read only after the stop began is refused unanswered: nothing reaches a window
  // through an endpoint its owner has stopped.
  auto request = ReadRecord(stream, kRecordTimeout);
  if (request && !state->stopping) {
    if (auto reply = AnswerWindowRequest(*state->delegate, *request)) stream.Write(reply->Framed(), kRecordTimeout);
  }
  stream.Close();
  std::lock_guard guard(state->lock);
  if (--state->activeRequests == 0) state->idle.notify_all();
}

void AcceptLoop(std::shared_ptr<WindowEndpoint::State> state) {
  platform::InstallSignalStackForCurrentThread();
  for (;;) {
    UniqueFd client = AcceptSameUser(state->listener.Get(), kNoTimeLimit, state->wakeRead.Get());
    if (!client) {
      if (state->stopping) return;
      // Out of descriptors or a similar passing failure: do not spin on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    {
      std::lock_guard guard(state->lock);
      ++state->activeRequests;
    }
    // A sent message may wait long for its handler; each request gets its own thread so posts and
    // look-ups are never stuck behind it.
    try {
      std::thread(ServeConnection, state, std::move(client)).detach();
    } catch (const std::system_error&) {
      // No thread to be had: this caller sees its connection close unanswered, and the endpoint lives on.
      std::lock_guard guard(state->lock);
      if (--state->activeRequests == 0) state->idle.notify_all();
    }
  }
}

}  // namespace

WindowEndpoint::~WindowEndpoint() { Stop(); }

bool WindowEndpoint::Start(std::shared_ptr<WindowEndpointDelegate> delegate) {
  Stop();
  if (!delegate) return false;
  auto state = std::make_shared<State>();
  state->delegate = std::move(delegate);
  state->path = WindowEndpointPath(getpid());
  int wake[2];
  if (state->path.empty() || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  state->wakeRead.Reset(wake[0]);
  state->wakeWrite.Reset(wake[1]);
  state->listener = ListenUnixSocket(state->path);
  if (!state->listener) return false;
  state_ = state;
  acceptor_ = std::thread(AcceptLoop, state);
  return true;
}

void WindowEndpoint::Stop(const ServingWait& serve) {
  if (!state_) return;
  // Refusing comes first: whoever sees the socket gone may rely on nothing more being delivered.
  state_->stopping = true;
  unlink(state_->path.c_str());
  const char wake = 1;
  if (write(state_->wakeWrite.Get(), &wake, 1) < 0) {
    // The pipe is non-blocking and empty here; a failed write would only mean the acceptor already left.
  }
  acceptor_.join();
  if (serve) {
    serve([state = state_] {
      std::lock_guard guard(state->lock);
      return state->activeRequests == 0;
    }, kStopGrace);
  } else {
    std::unique_lock guard(state_->lock);
    state_->idle.wait_for(guard, kStopGrace, [this] { return state_->activeRequests == 0; });
  }
  state_->listener.Reset();
  state_.reset();
}

}  // namespace platform::ipc
